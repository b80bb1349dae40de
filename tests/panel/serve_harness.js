'use strict';
// What the browser tests and the benchmark share: `ipmhost serve` started
// on pictures, Debian's chromium through Playwright, the preview's pixels
// read from the page, `ipmhost apply` run on the same picture, PPM files.
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

let playwright;
try {
  playwright = require('playwright-core');
} catch (error) {
  throw new Error('playwright-core is not installed: run scripts/install-panel-tests.sh');
}

const ipmhost = process.env.IPMHOST || path.resolve(__dirname, '../../build/release/bin/ipmhost');
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';
const samples = process.env.SAMPLES || path.resolve(__dirname, '../../samples');

function scratchFolder(stem) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `${stem}-`));
}

// Starts the server; resolves once it printed its address.
function startServe(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(ipmhost, ['serve', ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let errors = '';
    const timer = setTimeout(() => reject(new Error(`ipmhost serve printed no address: ${output}${errors}`)), 20000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /open (http:\/\/[^\s]+)/.exec(output);
      if (found) {
        clearTimeout(timer);
        const address = new URL(found[1]);
        resolve({
          address: found[1],
          origin: address.origin,
          port: Number(address.port),
          token: address.searchParams.get('token'),
          stderr: () => errors,
          stop: () => new Promise((done) => { child.once('exit', done); child.kill('SIGINT'); }),
        });
      }
    });
    child.stderr.on('data', (chunk) => { errors += chunk; });
    child.once('exit', (code) => { clearTimeout(timer); reject(new Error(`ipmhost serve ended (${code}): ${errors}`)); });
  });
}

async function launchBrowser() {
  // As root (a container) chromium runs only without its sandbox.
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return playwright.chromium.launch({ executablePath: chromiumPath, args });
}

// The page, with the harness allowed to evaluate its own scripts in it.
async function openPanel(browser, server, viewport = { width: 1400, height: 900 }) {
  const context = await browser.newContext({ bypassCSP: true, viewport, acceptDownloads: true });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(server.address);
  await waitSettled(page);
  return { page, context, problems };
}

// Until the latest change is shown; fails with the page's error.
async function waitSettled(page, renders = 1) {
  await page.waitForFunction((least) => window.panelState && window.panelState.settled &&
    (window.panelState.renders >= least || window.panelState.error), renders, { timeout: 30000 });
  const error = await page.evaluate(() => window.panelState.error);
  if (error) throw new Error(`the page says: ${error}`);
}

async function renders(page) {
  return page.evaluate(() => window.panelState.renders);
}

// The RGB samples the preview canvas shows.
async function canvasRgb(page, id = 'after') {
  const encoded = await page.evaluate((canvasId) => {
    const canvas = document.getElementById(canvasId);
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    let binary = '';
    for (let i = 0; i < data.length; i += 4) binary += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    return { width: canvas.width, height: canvas.height, rgb: btoa(binary) };
  }, id);
  return { width: encoded.width, height: encoded.height, rgb: Buffer.from(encoded.rgb, 'base64') };
}

// The words of the command line the page shows (its single quotes undone).
async function shownCommand(page) {
  const line = await page.textContent('#command');
  const words = [];
  const pattern = /'((?:[^']|'\\'')*)'|(\S+)/g;
  for (let match; (match = pattern.exec(line));) words.push(match[1] !== undefined ? match[1].replace(/'\\''/g, "'") : match[2]);
  return words;
}

function setWords(words) {
  const sets = [];
  for (let i = 0; i < words.length; ++i) if (words[i] === '--set') sets.push('--set', words[i + 1]);
  return sets;
}

function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(bytes.subarray(0, 64).toString('latin1'));
  if (!header || header[3] !== '255') throw new Error(`${file}: not an 8-bit PPM`);
  const width = Number(header[1]);
  const height = Number(header[2]);
  return { width, height, rgb: bytes.subarray(header[0].length, header[0].length + width * height * 3) };
}

// `ipmhost apply FILTER input output.ppm ...args`, read back.
function applyToPpm(filter, input, args, folder) {
  const output = path.join(folder, `apply-${Date.now()}-${Math.random().toString(16).slice(2)}.ppm`);
  execFileSync(ipmhost, ['apply', filter, input, output, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  return readPpm(output);
}

// Downloads a picture the server serves (with the token) into `folder`.
async function download(server, urlPath, file) {
  const response = await fetch(`${server.origin}${urlPath}`, { headers: { 'X-Panel-Token': server.token } });
  if (!response.ok) throw new Error(`${urlPath}: ${response.status} ${await response.text()}`);
  fs.writeFileSync(file, Buffer.from(await response.arrayBuffer()));
  return file;
}

module.exports = {
  ipmhost, samples, scratchFolder, startServe, launchBrowser, openPanel, waitSettled, renders, canvasRgb,
  shownCommand, setWords, readPpm, applyToPpm, download,
};
