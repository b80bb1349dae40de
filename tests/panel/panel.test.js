'use strict';
// `ipmhost serve` in a real browser: each filter's panel against its UI
// document, the preview against `ipmhost apply` of the same settings on the
// same downscaled picture, the eyedropper, the advanced tab, "Save full
// size" against `ipmhost apply`, presets, and the requests it refuses.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const h = require('./serve_harness');

let server;
let browser;
let page;
let problems;
let folder;
let photo;
let source;  // the downscaled picture the preview renders, as served
let filters;

before(async () => {
  folder = h.scratchFolder('panel-test');
  // A folder of its own: saves land beside the photo.
  photo = path.join(folder, 'chelsea.png');
  fs.copyFileSync(path.join(h.samples, 'chelsea.png'), photo);
  server = await h.startServe([folder, '--preview-size', '320']);
  browser = await h.launchBrowser();
  ({ page, problems } = await h.openPanel(browser, server));
  source = await h.download(server, '/api/pictures/0/source.png', path.join(folder, 'preview-source.png'));
  filters = await (await fetch(`${server.origin}/api/filters`, { headers: { 'X-Panel-Token': server.token } })).json();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

async function model(index) {
  const response = await fetch(`${server.origin}/api/filters/${index}/ui`, { headers: { 'X-Panel-Token': server.token } });
  return response.json();
}

async function choose(filter) {
  const before = await h.renders(page);
  await page.click(`nav button[data-filter="${filter.index}"]`);
  await h.waitSettled(page, before + 1);
}

// The preview shown now equals `ipmhost apply` of the command the page gives.
async function assertPreviewIsApply(identifier) {
  const shown = await h.canvasRgb(page);
  const words = await h.shownCommand(page);
  assert.equal(words[2], identifier);
  const applied = h.applyToPpm(identifier, source, h.setWords(words), folder);
  assert.equal(shown.width, applied.width);
  assert.equal(shown.height, applied.height);
  assert.ok(shown.rgb.equals(applied.rgb), `${identifier}: the preview differs from ipmhost apply (${words.join(' ')})`);
  return shown;
}

test('each filter\'s panel shows every control of its document, with caption and range', async () => {
  assert.equal(filters.length, 6);
  for (const filter of filters) {
    await choose(filter);
    const ui = await model(filter.index);
    const documented = [
      ...[...ui.document.matchAll(/<slider[^>]*>\s*<textitem name="([^"]+)"/g)].map((m) => m[1]),
      ...new Set([...ui.document.matchAll(/<imageitem name="([^"]+)"/g)].map((m) => m[1])),
      ...[...ui.document.matchAll(/<colorpicker name="([^"]+)"/g)].map((m) => m[1]),
    ];
    assert.deepEqual([...documented].sort(), ui.controls.map((c) => c.name).sort(), filter.name);
    for (const control of ui.controls) {
      const root = page.locator(`#panel [data-control="${control.name}"]`);
      assert.equal(await root.count(), 1, `${filter.name}: ${control.name}`);
      // Only the first tab's page shows at first.
      assert.equal(await root.isVisible(), control.tab === 'BasicTab', `${filter.name}: ${control.name} on ${control.tab}`);
      if (control.kind === 'slider') {
        assert.equal(await root.locator('label').textContent(), control.caption);
        assert.ok(!control.caption.startsWith('@'), `${control.name} has a text: ${control.caption}`);
        const range = root.locator('input[type=range]');
        assert.equal(await range.getAttribute('min'), String(control.range[0]));
        assert.equal(await range.getAttribute('max'), String(control.range[1]));
        assert.equal(await root.locator('.proposed').count(), control.proposed ? 1 : 0);
        assert.equal(await root.locator('.unit').count(), control.unit ? 1 : 0);
      } else if (control.kind === 'popup') {
        assert.equal(await root.locator('button').getAttribute('aria-label'), control.caption);
        assert.equal(await root.locator('[role=option]').count(), control.items.length);
      } else {
        assert.equal(await root.locator('input[type=color]').getAttribute('aria-label'), control.caption);
      }
    }
    // The tabs and the logo the module handed over.
    assert.deepEqual(await page.locator('#panel [role=tab]').allTextContents(), ui.tabs.map((t) => t.caption));
    assert.equal(await page.locator('#panel img.align-right').evaluate((img) => img.complete && img.naturalWidth), 129);
  }
});

test('moving a slider changes the preview, which equals ipmhost apply of the same settings', async () => {
  for (const filter of filters) {
    await choose(filter);
    const unchanged = await assertPreviewIsApply(filter.identifier);
    const slider = page.locator('#panel .slider:visible input[type=range]').first();
    await slider.focus();
    const rendered = await h.renders(page);
    for (let i = 0; i < 15; ++i) await page.keyboard.press('ArrowRight');
    await h.waitSettled(page, rendered + 1);
    const changed = await assertPreviewIsApply(filter.identifier);
    assert.ok(!changed.rgb.equals(unchanged.rgb), `${filter.name}: the slider changed nothing`);
  }
});

test('choosing a swatch changes the preview, with the keyboard too', async () => {
  for (const filter of filters) {
    const ui = await model(filter.index);
    const popup = ui.controls.find((c) => c.kind === 'popup');
    if (!popup) continue;
    await choose(filter);
    const unchanged = await h.canvasRgb(page);
    const button = page.locator(`[data-control="${popup.name}"] .swatch-button`);
    let rendered = await h.renders(page);
    await button.click();
    await page.locator(`[data-control="${popup.name}"] [role=option][data-index="2"]`).click();
    await h.waitSettled(page, rendered + 1);
    const changed = await assertPreviewIsApply(filter.identifier);
    assert.ok(!changed.rgb.equals(unchanged.rgb), `${filter.name}: the swatch changed nothing`);
    assert.match((await h.shownCommand(page)).join(' '), /--set popup=2/);
    // Open with Enter, move up, choose with Enter.
    rendered = await h.renders(page);
    await button.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await h.waitSettled(page, rendered + 1);
    assert.match((await h.shownCommand(page)).join(' '), /--set popup=1/);
    assert.ok(await button.evaluate((b) => b === document.activeElement), 'the focus returns to the pop-up');
    await assertPreviewIsApply(filter.identifier);
  }
});

test('the eyedropper sets the colour from the photo where it is clicked', async () => {
  const filter = filters.find((f) => f.identifier === 'vt2::WhiteNeutralizer');
  await choose(filter);
  const picture = await h.canvasRgb(page, 'before');
  await page.click('[data-control="advancedColor1"] .eyedropper');
  const box = await page.locator('#after').boundingBox();
  const rendered = await h.renders(page);
  // A quarter in from the left, a third down.
  await page.mouse.click(box.x + box.width / 4, box.y + box.height / 3);
  await h.waitSettled(page, rendered + 1);
  const x = Math.floor(picture.width / 4);
  const y = Math.floor(picture.height / 3);
  const at = 3 * (y * picture.width + x);
  const hex = '#' + [0, 1, 2].map((c) => picture.rgb[at + c].toString(16).padStart(2, '0')).join('').toUpperCase();
  assert.equal((await page.inputValue('[data-control="advancedColor1"] input[type=color]')).toUpperCase(), hex);
  assert.ok((await h.shownCommand(page)).includes(`advancedColor1=${hex}`));
  await assertPreviewIsApply(filter.identifier);
});

test('the advanced tab shows the histogram and the four percentages ipmhost apply --stats prints', async () => {
  for (const filter of filters) {
    const ui = await model(filter.index);
    if (!ui.histogram) continue;
    await choose(filter);
    await page.click('#panel [role=tab][data-tab="AdvancedTab"]');
    const shown = {};
    for (const label of ['RedIntegral', 'GreenIntegral', 'OrangeIntegral', 'BlueIntegral']) {
      const node = page.locator(`#panel [data-name="${label}"]`);
      assert.ok(await node.isVisible(), label);
      shown[label] = await node.textContent();
      assert.match(shown[label], /^\d+\.\d%$/, `${filter.name} ${label}`);
      assert.equal(await node.getAttribute('aria-disabled'), 'true', 'reported as not enabled');
    }
    const printed = execFileSync(h.ipmhost, ['apply', filter.identifier, source, path.join(folder, 'stats.ppm'), '--stats',
      ...h.setWords(await h.shownCommand(page))]).toString();
    for (const [label, text] of Object.entries(shown)) assert.match(printed, new RegExp(`${label} ${text.replace('.', '\\.')}`));
    // Bars were drawn: the histogram is not one colour.
    const inked = await page.locator('#panel canvas.histogram').evaluate((canvas) => {
      const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
      return data.some((v, i) => i % 4 !== 3 && v !== 255);
    });
    assert.ok(inked, `${filter.name}: empty histogram`);
  }
});

test('Save full size writes beside the photo what ipmhost apply writes, never over a file', async () => {
  const filter = filters.find((f) => f.identifier === 'vt2::SkylightFilter');
  await choose(filter);
  const written = [];
  for (let i = 0; i < 2; ++i) {
    await page.click('#save');
    await page.waitForFunction(() => /^Saved full size as /.test(document.getElementById('status').textContent), null, { timeout: 30000 });
    written.push((await page.textContent('#status')).replace('Saved full size as ', ''));
  }
  assert.equal(written[0], path.join(folder, 'chelsea-skylight-filter.png'));
  assert.equal(written[1], path.join(folder, 'chelsea-skylight-filter-2.png'));
  const words = await h.shownCommand(page);
  assert.equal(words[3], photo);
  assert.equal(words[4], written[0]);
  const applied = path.join(folder, 'applied.png');
  execFileSync(h.ipmhost, ['apply', filter.identifier, photo, applied, ...h.setWords(words)]);
  assert.ok(fs.readFileSync(written[0]).equals(fs.readFileSync(applied)), 'Save full size differs from ipmhost apply');
  assert.ok(fs.readFileSync(photo).equals(fs.readFileSync(path.join(h.samples, 'chelsea.png'))), 'the photo is untouched');
});

test('a saved preset is what ipmhost apply --preset reads, and loads back into the panel', async () => {
  const filter = filters.find((f) => f.identifier === 'vt2::PhotoStylerVaritone');
  await choose(filter);
  const words = await h.shownCommand(page);
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save-preset')]);
  const preset = path.join(folder, 'look.json');
  await saved.saveAs(preset);
  const byPreset = h.applyToPpm(filter.identifier, source, ['--preset', preset], folder);
  const bySet = h.applyToPpm(filter.identifier, source, h.setWords(words), folder);
  assert.ok(byPreset.rgb.equals(bySet.rgb));
  // Another preset, loaded through the page.
  const other = path.join(folder, 'other.preset');
  fs.writeFileSync(other, 'filter: vt2::PhotoStylerVaritone\nslider1val = 77\npopup = 5\n');
  const rendered = await h.renders(page);
  await page.setInputFiles('#load-preset', other);
  await h.waitSettled(page, rendered + 1);
  const loaded = (await h.shownCommand(page)).join(' ');
  assert.match(loaded, /--set slider1val=77/);
  assert.match(loaded, /--set popup=5/);
  assert.equal(await page.inputValue('[data-control="slider1val"] input[type=number]'), '77');
  await assertPreviewIsApply(filter.identifier);
});

test('the 100 % view shows a region of the full-size render', async () => {
  const filter = filters.find((f) => f.identifier === 'vt2::Foliage');
  await choose(filter);
  await page.click('#zoom');
  const box = await page.locator('#after').boundingBox();
  const rendered = await h.renders(page);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await h.waitSettled(page, rendered + 1);
  const region = await h.canvasRgb(page);
  const full = h.applyToPpm(filter.identifier, photo, h.setWords(await h.shownCommand(page)), folder);
  const [, x, y] = /at \((\d+), (\d+)\)/.exec(await page.textContent('#status')).map(Number);
  for (let row = 0; row < region.height; ++row) {
    const from = 3 * ((y + row) * full.width + x);
    assert.ok(region.rgb.subarray(3 * row * region.width, 3 * (row + 1) * region.width).equals(full.rgb.subarray(from, from + 3 * region.width)),
      `row ${row} of the 100 % view differs from ipmhost apply`);
  }
  await page.keyboard.press('Escape');
  await h.waitSettled(page, rendered + 2);
});

test('an uploaded photo is previewed, and its full size comes back as a download', async () => {
  const filter = filters.find((f) => f.identifier === 'vt2::GraduatedOrange');
  await choose(filter);
  let rendered = await h.renders(page);
  await page.setInputFiles('#upload', path.join(h.samples, 'coffee.jpg'));
  await h.waitSettled(page, rendered + 1);
  assert.deepEqual(await page.locator('#picture option').allTextContents(), ['chelsea.png', 'coffee.jpg']);
  const uploadedSource = await h.download(server, '/api/pictures/1/source.png', path.join(folder, 'upload-source.png'));
  const shown = await h.canvasRgb(page);
  const applied = h.applyToPpm(filter.identifier, uploadedSource, h.setWords(await h.shownCommand(page)), folder);
  assert.ok(shown.rgb.equals(applied.rgb), 'the uploaded photo\'s preview differs from ipmhost apply');
  const [saved] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
  assert.equal(saved.suggestedFilename(), 'coffee-graduated-orange.jpg');
  const downloaded = path.join(folder, 'downloaded.jpg');
  await saved.saveAs(downloaded);
  const byApply = path.join(folder, 'coffee-by-apply.jpg');
  execFileSync(h.ipmhost, ['apply', filter.identifier, path.join(h.samples, 'coffee.jpg'), byApply,
    ...h.setWords(await h.shownCommand(page))]);
  assert.ok(fs.readFileSync(downloaded).equals(fs.readFileSync(byApply)), 'the download differs from ipmhost apply');
  assert.deepEqual(fs.readdirSync(folder).filter((name) => name.startsWith('coffee-graduated')), [], 'nothing written beside');
  // Back to the named photo for the tests after this one.
  rendered = await h.renders(page);
  await page.selectOption('#picture', '0');
  await h.waitSettled(page, rendered + 1);
});

test('the page works at a narrow width with the keyboard alone', async () => {
  const narrow = await h.openPanel(browser, server, { width: 380, height: 800 });
  const width = await narrow.page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= 380, `the page is ${width} pixels wide`);
  // Tab to a filter button and choose it with Enter.
  const target = filters.find((f) => f.identifier === 'vt2::SkylightFilter');
  await narrow.page.focus(`nav button[data-filter="${target.index}"]`);
  const rendered = await h.renders(narrow.page);
  await narrow.page.keyboard.press('Enter');
  await h.waitSettled(narrow.page, rendered + 1);
  assert.equal(await narrow.page.textContent('#panel .dialogtitle'), 'Skylight Filter');
  await narrow.context.close();
  assert.deepEqual(narrow.problems, []);
});

test('a newer change cancels the preview render in flight', async () => {
  // A picture large enough that its render is still running when the next change comes.
  const large = path.join(folder, 'large.jpg');
  execFileSync('vips', ['resize', path.join(h.samples, 'coffee.jpg'), large, '10']);
  const big = await h.startServe([large, '--preview-size', '6000']);
  try {
    const headers = { 'X-Panel-Token': big.token };
    const skylight = filters.find((f) => f.identifier === 'vt2::SkylightFilter');
    const url = (value) => `${big.origin}/api/render?filter=${skylight.index}&picture=0&view=test&set=slider1val%3D${value}`;
    assert.equal((await fetch(url(1), { headers })).status, 200);  // the picture decoded, the tables built
    // Three changes 20 ms apart, as a slider sends them, each while the one before renders.
    const pause = () => new Promise((resolve) => setTimeout(resolve, 20));
    const answers = [];
    for (const value of [10, 20, 30]) {
      answers.push(fetch(url(value), { headers }));
      await pause();
    }
    const statuses = (await Promise.all(answers)).map((answer) => answer.status);
    assert.deepEqual(statuses, [409, 409, 200]);
    // Another view's render is never cancelled by this one's.
    const [mine, other] = await Promise.all([fetch(url(50), { headers }), fetch(url(60).replace('view=test', 'view=other'), { headers })]);
    assert.deepEqual([mine.status, other.status], [200, 200]);
  } finally {
    await big.stop();
  }
});

test('requests without the token, with a foreign Host or Origin, or for anything but the named pictures are refused', async () => {
  const http = require('node:http');
  // Raw requests: fetch would not send a Host header of our choosing.
  const ask = (urlPath, headers = {}, method = 'GET') => new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: server.port, path: urlPath, method, headers }, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    request.on('error', reject);
    request.end();
  });
  const token = { 'X-Panel-Token': server.token };
  const cases = [
    ['/api/filters', {}, 403],
    ['/?token=0000', {}, 403],
    ['/api/filters', { 'X-Panel-Token': server.token.slice(0, -1) + 'x' }, 403],
    [`/api/filters?token=${server.token}`, { Host: `attacker.example:${server.port}` }, 403],
    ['/api/filters', { ...token, Host: 'localhost:1' }, 403],
    ['/api/filters', { ...token, Origin: 'http://attacker.example' }, 403],
    ['/api/filters', { Cookie: `ipm_panel=${server.token}` }, 200],
    ['/api/filters', token, 200],
    ['/api/pictures/9/source.png', token, 404],
    ['/api/pictures/-1/source.png', token, 404],
    ['/api/pictures/..%2F..%2Fetc%2Fpasswd/source.png', token, 404],
    ['/page/../../../etc/passwd', token, 404],
    ['/api/render?filter=0&picture=/etc/passwd&view=a', token, 404],
    ['/api/filters/0/pictures/..%2Fx.png', token, 404],
  ];
  for (const [urlPath, headers, status] of cases) {
    const answer = await ask(urlPath, headers);
    assert.equal(answer.status, status, `${urlPath} ${JSON.stringify(headers)}: ${answer.body}`);
  }
  // An upload is kept under a name of the server's own, whatever it is called.
  const refused = await fetch(`${server.origin}/api/pictures?name=${encodeURIComponent('../../evil.sh')}`,
    { method: 'POST', headers: token, body: 'echo' });
  assert.equal(refused.status, 415);
  assert.match((await refused.json()).error, /not a kind of picture/);
  const junk = await fetch(`${server.origin}/api/pictures?name=${encodeURIComponent('../../junk.png')}`,
    { method: 'POST', headers: token, body: 'not a picture at all' });
  assert.equal(junk.status, 415);
  assert.ok(!fs.existsSync(path.join(folder, '..', '..', 'junk.png')));
  assert.deepEqual(problems, []);
});
