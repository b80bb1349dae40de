'use strict';
// The settings panel drawn from a filter's UI document: rows, columns and
// their factors, the tab control and pages, labels in their colours, the
// logo and swatch pictures, sliders with unit, range, usual range and
// gradient, the swatch pop-up, the colour control with its eyedropper, the
// histogram and the statistics labels. Values live with the caller (hooks).
(function () {
  let serial = 0;
  const newId = (stem) => `${stem}-${++serial}`;

  function el(tag, attributes, ...children) {
    const node = document.createElement(tag);
    for (const [key, value] of Object.entries(attributes || {})) {
      if (value === undefined || value === null) continue;
      if (key === 'class') node.className = value;
      else if (key === 'text') node.textContent = value;
      else node.setAttribute(key, value);
    }
    for (const child of children) if (child) node.append(child);
    return node;
  }

  const childElements = (node, name) => Array.from(node.children).filter((c) => !name || c.tagName === name);
  const firstChild = (node, name) => childElements(node, name)[0] || null;

  // The "#RRGGBB" of a value as --set takes it: "#RRGGBB" or "R,G,B" of 0..1.
  function colourHex(value) {
    if (/^#[0-9a-fA-F]{6}$/.test(value)) return value.toLowerCase();
    const parts = String(value).split(',').map(Number);
    if (parts.length !== 3 || parts.some((p) => !(p >= 0 && p <= 1))) return '#000000';
    return '#' + parts.map((p) => Math.trunc(255 * p).toString(16).padStart(2, '0')).join('');
  }

  function build(model, filterIndex, hooks) {
    const controls = new Map(model.controls.map((c) => [c.name, c]));
    const shown = (text) => (text && text.startsWith('@') ? (model.texts[text] || text) : text || '');
    const widgets = new Map();        // control name -> {set(value), enable(flag)}
    const statistics = new Map();     // label -> element
    const enableables = new Map();    // document name -> elements
    let histogram = null;

    const remember = (name, node) => {
      if (!enableables.has(name)) enableables.set(name, []);
      enableables.get(name).push(node);
    };
    const pictureUrl = (name) => `/api/filters/${filterIndex}/pictures/${encodeURIComponent(name)}.png`;

    function slider(node) {
      const item = firstChild(node, 'textitem');
      const control = controls.get(item.getAttribute('name'));
      const [min, max] = control.range;
      const id = newId('slider');
      const range = el('input', { type: 'range', id, min, max, step: 1, 'aria-describedby': control.help ? id + '-help' : null });
      const number = el('input', { type: 'number', min, max, step: 1, 'aria-label': `${control.caption} (${control.unit || 'value'})` });
      const bar = el('div', { class: 'bar' });
      if (control.gradient) bar.style.background = `linear-gradient(to right, #${control.gradient[0]}, #${control.gradient[1]})`;
      const track = el('div', { class: 'track' }, bar);
      if (control.proposed) {
        const span = max - min || 1;
        const mark = el('div', { class: 'proposed', title: `usual range ${control.proposed[0]}..${control.proposed[1]}` });
        mark.style.left = `${(100 * (control.proposed[0] - min)) / span}%`;
        mark.style.width = `${(100 * (control.proposed[1] - control.proposed[0])) / span}%`;
        track.append(mark);
      }
      track.append(range);
      const unit = control.unit ? el('span', { class: 'unit', text: control.unit }) : null;
      const root = el('div', { class: 'slider widget', 'data-control': control.name },
        el('div', { class: 'head' }, el('label', { for: id, text: control.caption }),
           el('span', { class: 'value' }, number, unit)),
        track,
        el('small', { class: 'range', text: `${min}..${max}${control.unit || ''}` }));
      if (control.help) root.append(el('span', { id: id + '-help', hidden: '', text: control.help }));
      root.title = [control.help, control.angles].filter(Boolean).join('\n');
      const set = (value) => { range.value = value; number.value = value; };
      range.addEventListener('input', () => { number.value = range.value; hooks.change(control.name, range.value); });
      number.addEventListener('change', () => {
        const value = Math.min(max, Math.max(min, Math.round(Number(number.value) || 0)));
        set(value);
        hooks.change(control.name, String(value));
      });
      widgets.set(control.name, { set, enable: (on) => { range.disabled = !on; number.disabled = !on; } });
      remember(control.name, root);
      return root;
    }

    // The swatch pop-up: a button showing the chosen item, and a list of
    // every item's picture that opens under it.
    function combobox(node) {
      const items = childElements(node, 'imageitem');
      const control = controls.get(items[0].getAttribute('name'));
      const listId = newId('swatches');
      const picture = el('img', { alt: '', width: 64, height: 48 });
      const name = el('span');
      const button = el('button', { type: 'button', class: 'swatch-button', 'aria-haspopup': 'listbox',
        'aria-expanded': 'false', 'aria-controls': listId, 'aria-label': control.caption, title: control.help || null },
      picture, name);
      const list = el('ul', { class: 'swatches', role: 'listbox', id: listId, hidden: '', tabindex: '-1',
        'aria-label': control.caption });
      const entries = items.map((item, index) => {
        const info = control.items[index] || { name: item.getAttribute('image'), picture: item.getAttribute('image') };
        const li = el('li', { role: 'option', id: `${listId}-${index}`, 'data-index': index },
          el('img', { src: pictureUrl(item.getAttribute('image')), alt: '', width: 64, height: 48 }),
          el('span', { text: info.name }));
        li.addEventListener('click', () => { choose(index); close(true); });
        list.append(li);
        return { li, info, image: item.getAttribute('image') };
      });
      let current = 0;
      let active = 0;
      const show = (index) => {
        current = index;
        picture.src = pictureUrl(entries[index].image);
        name.textContent = entries[index].info.name;
        entries.forEach((e, i) => e.li.setAttribute('aria-selected', String(i === index)));
      };
      const choose = (index) => {
        if (index === current) return;
        show(index);
        hooks.change(control.name, String(index));
      };
      const highlight = (index) => {
        active = (index + entries.length) % entries.length;
        entries.forEach((e, i) => e.li.classList.toggle('active', i === active));
        list.setAttribute('aria-activedescendant', entries[active].li.id);
        entries[active].li.scrollIntoView({ block: 'nearest' });
      };
      const open = () => {
        list.hidden = false;
        button.setAttribute('aria-expanded', 'true');
        highlight(current);
        list.focus();
      };
      const close = (refocus) => {
        list.hidden = true;
        button.setAttribute('aria-expanded', 'false');
        if (refocus) button.focus();
      };
      button.addEventListener('click', () => (list.hidden ? open() : close(false)));
      button.addEventListener('keydown', (event) => {
        if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
          event.preventDefault();
          choose((current + (event.key === 'ArrowDown' ? 1 : entries.length - 1)) % entries.length);
        }
      });
      list.addEventListener('keydown', (event) => {
        const keys = { ArrowDown: 1, ArrowUp: -1, Home: -active, End: entries.length - 1 - active };
        if (event.key in keys) { event.preventDefault(); highlight(active + keys[event.key]); }
        else if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); choose(active); close(true); }
        else if (event.key === 'Escape' || event.key === 'Tab') { event.preventDefault(); close(true); }
      });
      list.addEventListener('focusout', (event) => {
        if (!list.contains(event.relatedTarget) && event.relatedTarget !== button) close(false);
      });
      widgets.set(control.name, { set: (value) => show(Number(value)), enable: (on) => { button.disabled = !on; } });
      const root = el('div', { class: 'combo widget', 'data-control': control.name }, button, list);
      remember(control.name, root);
      return root;
    }

    function colourPicker(node) {
      const control = controls.get(node.getAttribute('name'));
      const input = el('input', { type: 'color', 'aria-label': control.caption, title: control.help || null });
      const code = el('code');
      const dropper = node.getAttribute('eyedropper') === 'true'
        ? el('button', { type: 'button', class: 'eyedropper', 'aria-pressed': 'false',
          title: 'Pick the colour from the photo: press, then click the preview', text: 'Eyedropper' })
        : null;
      const set = (value) => { input.value = colourHex(value); code.textContent = input.value.toUpperCase(); };
      input.addEventListener('input', () => { code.textContent = input.value.toUpperCase(); hooks.change(control.name, input.value.toUpperCase()); });
      if (dropper) {
        dropper.addEventListener('click', () => {
          const armed = dropper.getAttribute('aria-pressed') !== 'true';
          dropper.setAttribute('aria-pressed', String(armed));
          hooks.pick(armed ? (hex) => { set(hex); dropper.setAttribute('aria-pressed', 'false'); hooks.change(control.name, hex); } : null);
        });
      }
      widgets.set(control.name, { set, enable: (on) => { input.disabled = !on; if (dropper) dropper.disabled = !on; } });
      const root = el('div', { class: 'colour widget', 'data-control': control.name }, input, dropper, code);
      remember(control.name, root);
      return root;
    }

    function label(node) {
      const item = firstChild(node, 'textitem');
      const name = item.getAttribute('name');
      const colour = node.getAttribute('color');
      const isStatistic = model.statistics.some((s) => s.label === name);
      const tag = name === 'dialogtitle' ? 'h2' : 'span';
      const text = el(tag, { class: name === 'dialogtitle' ? 'dialogtitle' : isStatistic ? 'statistic' : 'label',
        'data-name': name, text: shown(item.getAttribute('text')) });
      if (colour && /^[0-9a-fA-F]{6}$/.test(colour)) text.style.color = '#' + colour;
      if (isStatistic) {
        const meaning = model.statistics.find((s) => s.label === name);
        text.title = meaning.meaning || meaning.caption;
        text.setAttribute('aria-label', `${meaning.caption}: `);
        statistics.set(name, text);
        remember(name, text);
      }
      return text;
    }

    function imageLabel(node) {
      const item = firstChild(node, 'textitem');
      const size = firstChild(node, 'size');
      const align = firstChild(node, 'alignment');
      return el('img', { src: pictureUrl(item.getAttribute('name')), alt: model.name,
        width: size ? size.getAttribute('width') : null, height: size ? size.getAttribute('height') : null,
        class: align && align.getAttribute('alignment') === 'right' ? 'align-right' : null });
    }

    function histogramView(node) {
      const canvas = el('canvas', { class: 'histogram', width: 512, height: 160, role: 'img',
        'aria-label': 'Histogram of the result, its zones coloured', 'data-name': node.getAttribute('name') });
      canvas.dataset.background = node.getAttribute('backgroundColor') || 'FFFFFF';
      histogram = canvas;
      return canvas;
    }

    function widget(control) {
      const node = firstChild(control);
      if (!node) return null;
      switch (node.tagName) {
        case 'imagelabel': return imageLabel(node);
        case 'label': return label(node);
        case 'slider': return slider(node);
        case 'combobox': return combobox(node);
        case 'colorpicker': return colourPicker(node);
        case 'histogram': return histogramView(node);
        default: return el('span', { text: `(${node.tagName})` });
      }
    }

    function tab(node) {
      const tabControl = firstChild(node, 'tabcontrol');
      const names = childElements(tabControl, 'textitem');
      const pages = childElements(node, 'tabpage');
      const list = el('div', { role: 'tablist', 'aria-label': 'Panel pages' });
      const root = el('div', { class: 'tab' }, list);
      const buttons = [];
      const panes = [];
      names.forEach((item, index) => {
        const id = newId('tab');
        const button = el('button', { type: 'button', role: 'tab', id, 'aria-controls': id + '-page',
          'data-tab': item.getAttribute('name'), text: shown(item.getAttribute('text')) });
        const pane = el('div', { role: 'tabpanel', id: id + '-page', 'aria-labelledby': id, class: 'page' });
        if (pages[index]) rows(pages[index], pane);
        buttons.push(button);
        panes.push(pane);
        list.append(button);
        root.append(pane);
        button.addEventListener('click', () => select(index));
        button.addEventListener('keydown', (event) => {
          const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
          if (step) { event.preventDefault(); select((index + step + names.length) % names.length, true); }
        });
      });
      const select = (index, focus) => {
        buttons.forEach((b, i) => {
          b.setAttribute('aria-selected', String(i === index));
          b.tabIndex = i === index ? 0 : -1;
          panes[i].hidden = i !== index;
        });
        if (focus) buttons[index].focus();
      };
      select(0);
      return root;
    }

    function row(node) {
      const div = el('div', { class: 'row' });
      const factor = Number(node.getAttribute('factor'));
      // A share of the page's height: the advanced page's histogram row is 40.
      if (factor > 0) div.style.minHeight = `${factor * 0.3}em`;
      for (const child of childElements(node)) {
        if (child.tagName === 'control') div.append(widget(child) || '');
        else if (child.tagName === 'tab') div.append(tab(child));
        else if (child.tagName === 'col') {
          const col = el('div', { class: 'col' });
          const share = Number(child.getAttribute('factor'));
          if (share > 0) col.style.flex = `${share} 1 0`;
          const control = firstChild(child, 'control');
          if (control) col.append(widget(control) || '');
          div.append(col);
        }
      }
      return div;
    }

    function rows(parent, into) {
      for (const child of childElements(parent, 'row')) into.append(row(child));
    }

    const documentNode = new DOMParser().parseFromString(model.document, 'application/xml');
    const description = documentNode.getElementsByTagName('uidescription')[0];
    const root = el('div', { class: 'page', 'data-filter': model.identifier });
    if (!description) {
      root.append(el('p', { class: 'error', text: 'The filter\'s UI document has no uidescription.' }));
    } else {
      rows(description, root);
    }

    function drawHistogram(data) {
      if (!histogram) return;
      const context = histogram.getContext('2d');
      const { width, height } = histogram;
      context.fillStyle = '#' + histogram.dataset.background;
      context.fillRect(0, 0, width, height);
      if (!data || data.counts.length !== 256) return;
      const highest = Math.max(1, ...data.counts);
      const barWidth = width / 256;
      data.counts.forEach((count, level) => {
        const [r, g, b] = data.colours[level];
        context.fillStyle = `rgb(${r}, ${g}, ${b})`;
        const bar = Math.round((height - 2) * Math.sqrt(count / highest));  // square root: small counts stay visible
        context.fillRect(level * barWidth, height - bar, Math.ceil(barWidth), bar);
      });
    }

    return {
      element: root,
      set(name, value) { const w = widgets.get(name); if (w) w.set(value); },
      display(display) {
        for (const [label, node] of statistics) node.textContent = (display.statistics || {})[label] || '';
        drawHistogram(display.histogram);
        this.enable(display.enabled || {});
      },
      enable(enabled) {
        for (const [name, nodes] of enableables) {
          const on = enabled[name] !== false;
          // A statistics label is output, never input: it stays readable.
          const greyed = !on && !statistics.has(name);
          nodes.forEach((n) => { n.classList.toggle('disabled', greyed); n.setAttribute('aria-disabled', String(!on)); });
          const w = widgets.get(name);
          if (w) w.enable(on);
        }
      },
    };
  }

  window.PanelLayout = { build, colourHex };
})();
