'use strict';
// From a settings change to the new preview shown, measured in the browser:
// `ipmhost serve` on a 24-megapixel photo made for the run (the bundled
// coffee.jpg enlarged ten times, 6000 x 4000), previewed at 1600 x 1067.
// Each filter's first slider is moved to a new value, and the time from
// the input event to the preview's pixels on the canvas is taken, one
// change at a time.
//   node bench/panel/panel_bench.js [--changes N] [--smoke]
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('../../tests/panel/serve_harness');

const argv = process.argv.slice(2);
const smoke = argv.includes('--smoke');
const changesAt = argv.indexOf('--changes');
const changes = changesAt >= 0 ? Number(argv[changesAt + 1]) : smoke ? 3 : 25;
// What the issue asks: point filters within 100 ms, the Reflector 250 ms.
const budgetMs = (identifier) => (identifier === 'vt2::ReflectorSoftGold' ? 250 : 100);

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function main() {
  const folder = h.scratchFolder('panel-bench');
  try {
    const photo = path.join(folder, 'photo-24mp.jpg');
    if (smoke) {
      fs.copyFileSync(path.join(h.samples, 'coffee.jpg'), photo);
    } else {
      execFileSync('vips', ['resize', path.join(h.samples, 'coffee.jpg'), `${photo}[Q=90]`, '10']);
    }
    const server = await h.startServe([photo, '--preview-size', '1600']);
    const browser = await h.launchBrowser();
    try {
      const { page } = await h.openPanel(browser, server, { width: 2400, height: 1400 });
      const filters = await page.evaluate(async () => (await fetch('/api/filters')).json());
      const rows = [];
      for (const filter of filters) {
        let rendered = await h.renders(page);
        await page.click(`nav button[data-filter="${filter.index}"]`);
        await h.waitSettled(page, rendered + 1);
        const times = [];
        const renderTimes = [];
        for (let i = 0; i < changes + 1; ++i) {
          rendered = await h.renders(page);
          await page.evaluate((step) => {
            const range = document.querySelector('#panel .slider input[type=range]');
            const min = Number(range.min);
            const max = Number(range.max);
            range.value = String(min + ((step * 7) % (max - min + 1)));
            range.dispatchEvent(new Event('input', { bubbles: true }));
          }, i + 1);
          await h.waitSettled(page, rendered + 1);
          const state = await page.evaluate(() => window.panelState);
          if (i === 0) continue;  // the first change warms the filter's tables
          times.push(state.lastChangeToShownMs);
          renderTimes.push(state.lastRenderMs);
        }
        const size = await page.evaluate(() => [document.getElementById('after').width, document.getElementById('after').height]);
        rows.push({
          filter: filter.name, identifier: filter.identifier, preview: `${size[0]} × ${size[1]}`,
          median: quantile(times, 0.5), p90: quantile(times, 0.9), render: quantile(renderTimes, 0.5),
          budget: budgetMs(filter.identifier),
        });
      }
      console.log(`ipmhost serve, change to preview shown, ${changes} changes a filter, ${require('node:os').cpus().length} cores`);
      console.log('| Filter | Preview | Median ms | 90 % ms | Server render ms (median) | Budget ms |');
      console.log('|---|---|---|---|---|---|');
      for (const r of rows) {
        console.log(`| ${r.filter} | ${r.preview} | ${r.median.toFixed(1)} | ${r.p90.toFixed(1)} | ${r.render.toFixed(1)} | ${r.budget} |`);
      }
      const over = rows.filter((r) => r.median > r.budget);
      if (!smoke && over.length > 0) {
        console.log(`over budget: ${over.map((r) => r.filter).join(', ')}`);
        process.exitCode = 1;
      }
    } finally {
      await browser.close();
      await server.stop();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
