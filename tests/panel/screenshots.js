'use strict';
// Makes the README's two pictures of the panel (docs/panel-*.png) on the
// bundled photo: node tests/panel/screenshots.js
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./serve_harness');

async function main() {
  const docs = path.resolve(__dirname, '../../docs');
  // A copy in a folder of a photographer's kind, so that the command the
  // page shows names no checkout.
  const photos = path.join(os.tmpdir(), 'Pictures');
  fs.mkdirSync(photos, { recursive: true });
  fs.copyFileSync(path.join(h.samples, 'coffee.jpg'), path.join(photos, 'coffee.jpg'));
  const server = await h.startServe([path.join(photos, 'coffee.jpg'), '--preview-size', '760']);
  const browser = await h.launchBrowser();
  try {
    const { page } = await h.openPanel(browser, server, { width: 1340, height: 700 });
    const choose = async (name) => {
      const rendered = await h.renders(page);
      await page.click(`nav button:text-is("${name}")`);
      await h.waitSettled(page, rendered + 1);
    };
    const split = async () => {
      await page.focus('#split');
      await page.keyboard.press('Home');
      for (let i = 0; i < 10; ++i) await page.keyboard.press('ArrowRight');
    };

    await choose('Photo Styler: Varitone');
    let rendered = await h.renders(page);
    await page.click('[data-control="popup"] .swatch-button');
    await page.click('[data-control="popup"] [role=option][data-index="3"]');
    await h.waitSettled(page, rendered + 1);
    await split();
    await page.click('[data-control="popup"] .swatch-button');
    await page.screenshot({ path: path.join(docs, 'panel-photo-styler.png') });
    await page.keyboard.press('Escape');

    await choose('White Neutralizer');
    await page.click('#panel [role=tab][data-tab="AdvancedTab"]');
    rendered = await h.renders(page);
    await page.fill('[data-control="slider2adv"] input[type=number]', '40');
    await page.press('[data-control="slider2adv"] input[type=number]', 'Enter');
    await h.waitSettled(page, rendered + 1);
    await split();
    await page.screenshot({ path: path.join(docs, 'panel-white-neutralizer-advanced.png') });
  } finally {
    await browser.close();
    await server.stop();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
