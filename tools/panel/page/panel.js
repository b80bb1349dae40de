'use strict';
// The page: the filter list by category, the chosen filter's panel, and the
// preview rendered by the server through the real module on every change.
(function () {
  const $ = (id) => document.getElementById(id);
  const view = Array.from(crypto.getRandomValues(new Uint8Array(8)), (b) => b.toString(16).padStart(2, '0')).join('');
  const state = {
    filters: [], pictures: [], filter: null, picture: 0, model: null, panel: null, values: {},
    sequence: 0, shown: 0, finished: 0, changedAt: 0, picking: null, zoom: null, split: 0.5, source: null,
  };
  // For the tests and the benchmark: what was shown last and how long it took.
  // `settled`: the latest change is shown (or failed).
  window.panelState = { renders: 0, lastChangeToShownMs: null, lastRenderMs: null, settled: true, error: null };
  const settle = () => {
    window.panelState.settled = !pending && state.sequence === state.finished;
  };

  function status(text, isError) {
    $('status').textContent = text;
    $('status').classList.toggle('error', Boolean(isError));
    if (isError) window.panelState.error = text;
  }

  async function json(url, options) {
    const response = await fetch(url, options);
    const body = await response.json().catch(() => ({ error: `${response.status} ${response.statusText}` }));
    if (!response.ok) throw new Error(body.error || `${response.status}`);
    return body;
  }

  function settingsQuery() {
    const query = new URLSearchParams();
    for (const control of state.model.controls) query.append('set', `${control.name}=${state.values[control.name]}`);
    return query;
  }

  function baseQuery() {
    const query = settingsQuery();
    query.set('filter', state.filter);
    query.set('picture', state.picture);
    query.set('view', view);
    return query;
  }

  // ---------------------------------------------------------------- filters

  function drawFilterList() {
    const nav = $('filters');
    nav.replaceChildren();
    const categories = new Map();
    for (const filter of state.filters) {
      if (!categories.has(filter.category)) categories.set(filter.category, []);
      categories.get(filter.category).push(filter);
    }
    for (const [category, filters] of categories) {
      const heading = document.createElement('h2');
      heading.textContent = category;
      const list = document.createElement('ul');
      for (const filter of filters) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = filter.name;
        button.title = filter.description;
        button.dataset.filter = filter.index;
        button.setAttribute('aria-current', String(filter.index === state.filter));
        button.addEventListener('click', () => chooseFilter(filter.index));
        const item = document.createElement('li');
        item.append(button);
        list.append(item);
      }
      nav.append(heading, list);
    }
  }

  async function chooseFilter(index) {
    state.filter = index;
    drawFilterList();
    const model = await json(`/api/filters/${index}/ui`);
    state.model = model;
    state.values = Object.fromEntries(model.controls.map((c) => [c.name, c.value]));
    state.panel = window.PanelLayout.build(model, index, {
      change: (name, value) => { state.values[name] = value; schedule(); },
      pick: (done) => { state.picking = done; $('stage').classList.toggle('picking', Boolean(done)); },
    });
    for (const [name, value] of Object.entries(state.values)) state.panel.set(name, value);
    state.panel.enable(model.enabled);
    $('panel').replaceChildren(state.panel.element);
    document.title = `${model.name} · ipmhost`;
    schedule();
  }

  // ---------------------------------------------------------------- pictures

  function drawPictureList() {
    const select = $('picture');
    select.replaceChildren(...state.pictures.map((p) => new Option(p.name, p.index)));
    select.value = state.picture;
    const none = state.pictures.length === 0;
    for (const id of ['save', 'download', 'copy', 'zoom']) $(id).disabled = none;
    if (none) status('No photo yet: upload one.');
  }

  async function loadSource() {
    const response = await fetch(`/api/pictures/${state.picture}/source.png`);
    if (!response.ok) throw new Error((await response.json()).error);
    const bitmap = await createImageBitmap(await response.blob(), { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = $('before');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    state.source = context.getImageData(0, 0, bitmap.width, bitmap.height);
    $('after').width = bitmap.width;
    $('after').height = bitmap.height;
  }

  async function choosePicture(index) {
    state.picture = Number(index);
    state.zoom = null;
    setZoomButton(false);
    await loadSource();
    schedule();
  }

  // ---------------------------------------------------------------- rendering

  // A render's answer: its JSON's length (4 bytes), the JSON, the RGB rows.
  function unpack(buffer) {
    const length = new DataView(buffer).getUint32(0, true);
    const header = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 4, length)));
    return { header, rgb: new Uint8Array(buffer, 4 + length) };
  }

  function paint(canvas, width, height, rgb) {
    canvas.width = width;
    canvas.height = height;
    const image = new ImageData(width, height);
    const rgba = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      rgba[j] = rgb[i]; rgba[j + 1] = rgb[i + 1]; rgba[j + 2] = rgb[i + 2]; rgba[j + 3] = 255;
    }
    canvas.getContext('2d', { willReadFrequently: true }).putImageData(image, 0, 0);
  }

  let pending = false;
  function schedule() {
    if (!state.model || state.pictures.length === 0) return;
    state.changedAt = performance.now();
    updateCommand();
    window.panelState.settled = false;
    if (pending) return;
    pending = true;
    // One request a frame, however fast a slider moves; the server cancels
    // the render a newer one replaces.
    requestAnimationFrame(() => { pending = false; render(); });
  }

  async function render() {
    const sequence = ++state.sequence;
    const changedAt = state.changedAt;
    const zoom = state.zoom;
    const query = baseQuery();
    let url = '/api/render?';
    if (zoom) {
      for (const key of ['x', 'y', 'w', 'h']) query.set(key, zoom[key]);
      url = '/api/zoom?';
    }
    try {
      const response = await fetch(url + query);
      if (response.status === 409) return;  // a newer change replaced it
      if (!response.ok) throw new Error((await response.json()).error);
      const { header, rgb } = unpack(await response.arrayBuffer());
      if (sequence < state.shown) return;
      state.shown = sequence;
      paint($('after'), header.width, header.height, rgb);
      Object.assign(state.pictures[state.picture], { fullWidth: header.fullWidth, fullHeight: header.fullHeight });
      if (header.display) state.panel.display(header.display);
      window.panelState.renders += 1;
      window.panelState.lastRenderMs = header.renderMicroseconds / 1000;
      window.panelState.lastChangeToShownMs = performance.now() - changedAt;
      window.panelState.error = null;
      status(zoom ? `100 % view of ${zoom.w} × ${zoom.h} pixels at (${zoom.x}, ${zoom.y})` :
        `Preview ${header.width} × ${header.height}, rendered in ${(header.renderMicroseconds / 1000).toFixed(0)} ms`);
    } catch (error) {
      status(error.message, true);
    } finally {
      state.finished = Math.max(state.finished, sequence);
      settle();
    }
  }

  // ---------------------------------------------------------------- before/after split, zoom, eyedropper

  function placeSplit(fraction) {
    state.split = Math.min(1, Math.max(0, fraction));
    const percent = (100 * state.split).toFixed(2);
    $('after').style.clipPath = `inset(0 0 0 ${percent}%)`;
    $('split').style.left = `${percent}%`;
    $('split').setAttribute('aria-valuenow', Math.round(100 * state.split));
  }

  function stagePoint(event) {
    const box = $('after').getBoundingClientRect();
    return { fx: (event.clientX - box.left) / box.width, fy: (event.clientY - box.top) / box.height };
  }

  function setZoomButton(on) {
    $('zoom').setAttribute('aria-pressed', String(on));
    $('stage').classList.toggle('zooming', on && !state.zoom);
  }

  async function zoomAt(fx, fy) {
    const before = $('before');
    const full = state.pictures[state.picture];
    // The full size is known from the first 100 % answer; until then, from the preview.
    const scale = full.fullWidth ? full.fullWidth / before.width : 1;
    const w = before.width;
    const h = before.height;
    const fullWidth = full.fullWidth || before.width;
    const fullHeight = full.fullHeight || before.height;
    const x = Math.max(0, Math.min(fullWidth - w, Math.round(fx * before.width * scale - w / 2)));
    const y = Math.max(0, Math.min(fullHeight - h, Math.round(fy * before.height * scale - h / 2)));
    state.zoom = { x, y, w, h };
    $('stage').classList.remove('zooming');
    // The source region, for the before side.
    const query = baseQuery();
    for (const key of ['x', 'y', 'w', 'h']) query.set(key, state.zoom[key]);
    query.set('before', '1');
    const response = await fetch('/api/zoom?' + query);
    if (!response.ok) { status((await response.json()).error, true); return; }
    const { header, rgb } = unpack(await response.arrayBuffer());
    paint($('before'), header.width, header.height, rgb);
    schedule();
  }

  function leaveZoom() {
    state.zoom = null;
    setZoomButton(false);
    loadSource().then(schedule);
  }

  function pickAt(fx, fy) {
    const source = state.source;
    const x = Math.min(source.width - 1, Math.floor(fx * source.width));
    const y = Math.min(source.height - 1, Math.floor(fy * source.height));
    const i = 4 * (y * source.width + x);
    const hex = '#' + [0, 1, 2].map((c) => source.data[i + c].toString(16).padStart(2, '0')).join('').toUpperCase();
    const done = state.picking;
    state.picking = null;
    $('stage').classList.remove('picking');
    done(hex);
    status(`Picked ${hex} at (${x}, ${y}) of the preview`);
  }

  function wireStage() {
    const stage = $('stage');
    let dragging = false;
    stage.addEventListener('pointerdown', (event) => {
      const { fx, fy } = stagePoint(event);
      if (state.picking && !state.zoom) { pickAt(fx, fy); return; }
      if ($('zoom').getAttribute('aria-pressed') === 'true' && !state.zoom) { zoomAt(fx, fy); return; }
      dragging = true;
      stage.setPointerCapture(event.pointerId);
      placeSplit(fx);
    });
    stage.addEventListener('pointermove', (event) => { if (dragging) placeSplit(stagePoint(event).fx); });
    stage.addEventListener('pointerup', () => { dragging = false; });
    $('split').addEventListener('keydown', (event) => {
      const step = { ArrowLeft: -0.05, ArrowRight: 0.05, Home: -1, End: 1 }[event.key];
      if (step !== undefined) { event.preventDefault(); placeSplit(state.split + step); }
    });
    $('zoom').addEventListener('click', (event) => {
      if (state.zoom) { leaveZoom(); return; }
      const on = $('zoom').getAttribute('aria-pressed') !== 'true';
      setZoomButton(on);
      // From the keyboard (no pointer): the middle of the photo.
      if (on && event.detail === 0) zoomAt(0.5, 0.5);
      else if (on) status('Click the preview where to look at full resolution (Escape leaves)');
    });
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && state.zoom) leaveZoom();
    });
    placeSplit(0);
  }

  // ---------------------------------------------------------------- results

  // A word of a command line for a POSIX shell.
  const shellWord = (text) => (/^[A-Za-z0-9_@%+=:,./#-]+$/.test(text) ? text : `'${text.replace(/'/g, `'\\''`)}'`);

  function outputName(path) {
    const slash = path.lastIndexOf('/') + 1;
    const dot = path.lastIndexOf('.');
    const stem = dot > slash ? path.slice(0, dot) : path;
    const extension = dot > slash ? path.slice(dot) : '.png';
    return `${stem}-${state.model.nameKey}${extension}`;
  }

  function command() {
    const picture = state.pictures[state.picture];
    if (!state.model || !picture) return '';
    const words = ['ipmhost', 'apply', state.model.identifier, picture.path, outputName(picture.path)];
    for (const control of state.model.controls) words.push('--set', `${control.name}=${state.values[control.name]}`);
    return words.map(shellWord).join(' ');
  }

  function updateCommand() { $('command').textContent = command(); }

  async function saveFullSize(download) {
    const query = baseQuery();
    query.set('to', download ? 'download' : 'beside');
    const picture = state.pictures[state.picture];
    status(`Rendering ${picture.name} at full size…`);
    try {
      const response = await fetch('/api/save?' + query, { method: 'POST' });
      if (!response.ok) throw new Error((await response.json()).error);
      if (response.headers.get('Content-Type').startsWith('application/json')) {
        const answer = await response.json();
        status(`Saved full size as ${answer.written}`);
        return;
      }
      const name = /filename="([^"]+)"/.exec(response.headers.get('Content-Disposition') || '');
      offer(await response.blob(), name ? name[1] : 'result');
      status(`Downloaded ${name ? name[1] : 'the result'}${picture.uploaded && !download ? ' (an uploaded photo is never written beside a file)' : ''}`);
    } catch (error) {
      status(error.message, true);
    }
  }

  function offer(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  async function savePreset() {
    const query = settingsQuery();
    query.set('filter', state.filter);
    query.set('format', 'json');
    const response = await fetch('/api/preset?' + query);
    if (!response.ok) { status((await response.json()).error, true); return; }
    offer(await response.blob(), `${state.model.nameKey}.json`);
    status(`Preset saved: use it with ipmhost apply ${state.model.identifier} IN OUT --preset ${state.model.nameKey}.json`);
  }

  async function loadPreset(file) {
    const query = settingsQuery();
    query.set('filter', state.filter);
    query.set('name', file.name);
    try {
      const answer = await json('/api/preset?' + query, { method: 'POST', body: await file.text() });
      state.values = answer.values;
      for (const [name, value] of Object.entries(state.values)) state.panel.set(name, value);
      status(`Preset ${file.name} loaded`);
      schedule();
    } catch (error) {
      status(error.message, true);
    }
  }

  async function upload(file) {
    status(`Uploading ${file.name}…`);
    try {
      const answer = await json(`/api/pictures?name=${encodeURIComponent(file.name)}`, { method: 'POST', body: file });
      state.pictures = answer.pictures;
      state.picture = answer.index;
      drawPictureList();
      await choosePicture(answer.index);
    } catch (error) {
      status(error.message, true);
    }
  }

  function wireToolbar() {
    $('save').addEventListener('click', () => saveFullSize(false));
    $('download').addEventListener('click', () => saveFullSize(true));
    $('copy').addEventListener('click', async () => {
      const line = command();
      try {
        await navigator.clipboard.writeText(line);
        status('Command copied');
      } catch (error) {
        status('The browser refused the clipboard: copy the command below');
      }
    });
    $('save-preset').addEventListener('click', savePreset);
    $('load-preset').addEventListener('change', (event) => { if (event.target.files[0]) loadPreset(event.target.files[0]); event.target.value = ''; });
    $('upload').addEventListener('change', (event) => { if (event.target.files[0]) upload(event.target.files[0]); event.target.value = ''; });
    $('picture').addEventListener('change', (event) => choosePicture(event.target.value));
  }

  async function start() {
    // The session cookie carries the token from now on: out of the address
    // bar, the history and what is copied from them.
    const address = new URL(location.href);
    if (address.searchParams.has('token')) {
      address.searchParams.delete('token');
      history.replaceState(null, '', address.pathname + address.search + address.hash);
    }
    wireStage();
    wireToolbar();
    try {
      [state.filters, state.pictures] = await Promise.all([json('/api/filters'), json('/api/pictures')]);
      drawPictureList();
      if (state.pictures.length > 0) await loadSource();
      const wanted = new URLSearchParams(location.search).get('filter');
      const first = state.filters.find((f) => f.identifier === wanted || f.name === wanted) || state.filters[0];
      if (first) await chooseFilter(first.index);
    } catch (error) {
      status(error.message, true);
    }
  }

  start();
})();
