// The live panel page. It gets the panel's description once (windows, each
// module's element chain, bitmaps, fonts, text layout; cached for good under
// the panel's hash), then one WebSocket carries the element-state stream
// (binary) and messages (JSON), and the page draws the panel itself, by the
// host's rules, at its canvas's own device pixels.
//
// Sections: state and layout; the description; the state stream; where an
// element draws; drawing, one function per element kind; redrawing what
// changed; pointer input; hover; keys; the bar; sounds; the socket.
"use strict";

// ---- state and layout ----------------------------------------------------------
const match = /^\/window\/(\d+)$/.exec(location.pathname);
const windowIndex = match ? Number(match[1]) : 0;
const canvas = document.getElementById("panel");
const context = canvas.getContext("2d", {alpha: false, desynchronized: true});
const tooltip = document.getElementById("tooltip");
const $ = (id) => document.getElementById(id);
let socket = null;
let panelWidth = 0, panelHeight = 0;  // panel pixels
let scaleX = 1, scaleY = 1;           // device pixels per panel pixel
let lastStatus = {};
// "?scale=S" draws at S device pixels per panel pixel instead of fitting the
// stage (1: the host's own size, for comparing the page with its pictures).
const fixedScale = Math.min(8, Math.max(0, Number(new URLSearchParams(location.search).get("scale")) || 0));

// The canvas fills the stage at the screen's own density: its pixels are the
// device's pixels (CSS size times devicePixelRatio), whatever the fraction, so
// nothing resamples the picture afterwards. Every page sizes its own canvas.
function fit() {
  if (!panelWidth) return;
  const stage = $("stage").getBoundingClientRect();
  const density = window.devicePixelRatio || 1;
  const cssScale = fixedScale ? fixedScale / density
    : Math.max(0.01, Math.min(stage.width / panelWidth, stage.height / panelHeight));
  const width = Math.max(1, Math.round(panelWidth * cssScale * density));
  const height = Math.max(1, Math.round(panelHeight * cssScale * density));
  canvas.style.width = width / density + "px";
  canvas.style.height = height / density + "px";
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
    scaleX = width / panelWidth;
    scaleY = height / panelHeight;
    placeAll();
    redrawAll();
  }
}
if (window.matchMedia) {
  // A change of density (the window moved to another screen, a zoom) fits anew.
  const watchDensity = () => window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
    .addEventListener("change", () => { fit(); watchDensity(); }, {once: true});
  watchDensity();
}

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}
// A control command: {lighting}, {pause}, {scenario, restart}, {displays}, {panel_lighting}, {systems},
// {record}, {source}.
function control(command) { send({type: "control", command}); }

// ---- the description -------------------------------------------------------------
// Fetched by hash (immutable, so the browser keeps it), with every module's
// bitmaps cut out of their atlases and the fonts loaded.
let panel = null;         // the description's JSON, once everything in it is loaded
let loadingHash = null;
const KIND = {static: 0, needle: 1, string: 2, slider: 3, icon: 4, moving: 5, sprite: 6};

// "#RRGGBB" as a CSS colour, its channels times `share`.
function colour(hex, share) {
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.substr(i, 2), 16) * share);
  return `rgb(${r}, ${g}, ${b})`;
}

async function loadDescription(hash) {
  if (!hash || loadingHash === hash || (panel && panel.hash === hash)) return;
  loadingHash = hash;
  try {
    const base = `/panel/${hash}/`;
    const description = await (await fetch(base + "panel.json")).json();
    const fonts = description.fonts.map((font, i) =>
      new FontFace(`corvane-font-${hash}-${i}`, `url(${base}${font.url})`).load().then((face) => document.fonts.add(face)));
    const modules = await Promise.all(description.modules.map(async (module) => {
      const atlases = await Promise.all(module.atlases.map(async (name) =>
        createImageBitmap(await (await fetch(base + name)).blob())));
      const bitmaps = {};
      for (const role of ["picture", "mask", "frame"]) {
        bitmaps[role] = new Map();
        for (const [id, [atlas, x, y, w, h]] of Object.entries(module.bitmaps[role]))
          bitmaps[role].set(Number(id), await createImageBitmap(atlases[atlas], x, y, w, h));
      }
      atlases.forEach((atlas) => atlas.close());
      const windowPaths = new Map();
      for (const [id, mask] of bitmaps.mask) windowPaths.set(id, maskPath(mask));
      return {
        name: module.module, width: module.size[0], height: module.size[1], clip: module.clip,
        elements: module.elements.map((e) => ({
          kind: KIND[e.kind] ?? -1, x: e.pos[0], y: e.pos[1], pivotX: e.pivot[0], pivotY: e.pivot[1],
          resource: e.resource === null ? 0 : Number(e.resource), box: e.box,
          hex: e.color, color: e.color && colour(e.color, 1), dimColors: new Map(),
          font: module.texts[e.i], face: e.kind === "string" ? description.text.faces[e.font] : null,
        })),
        bitmaps, windowPaths, dimmed: {picture: new Map(), frame: new Map()},  // by "id@dimming"
      };
    }));
    await Promise.all(fonts);
    if (loadingHash !== hash) return;
    description.loaded = modules;
    description.fontFamily = (i) => `corvane-font-${hash}-${i}`;
    panel = description;
    placeAll();
    redrawAll();
  } catch (error) {
    console.error("panel description", error);
  } finally {
    if (loadingHash === hash) loadingHash = null;
  }
}

// ---- the state stream ------------------------------------------------------------
// The binary messages, as server/state_stream.hpp describes them (little-endian):
//   u8 kind (1 full state, 2 changes), u8 format (1), u8 flags (bit 0 night),
//   u8 window, u32 sequence, u32 base, u16 groups; per group: u16 module,
//   u16 records; per record: u16 element, u8 fields, then the fields present:
//   bit 0 u8 flags (bit 0 hidden, bit 1 lit, bit 2 an icon shows a bitmap),
//   bits 1-3 f32 values 0-2, bit 4 i32 bitmap, bit 5 u8 length + bytes (text).
// A full state replaces the modules it lists; changes apply against `base`.
const HIDDEN = 1, LIT = 2, SHOWS_BITMAP = 4;
const stream = {sequence: 0, night: false, modules: [], changed: [], all: true};

function moduleState(count) {
  return {flags: new Uint8Array(count), values: new Float32Array(3 * count), bitmap: new Int32Array(count),
    text: new Array(count).fill(""), changed: new Uint8Array(count)};
}

function applyState(buffer) {
  const view = new DataView(buffer);
  const kind = view.getUint8(0), format = view.getUint8(1);
  if (format !== 1 || (kind !== 1 && kind !== 2)) throw new Error(`state message of kind ${kind}, format ${format}`);
  const night = (view.getUint8(2) & 1) === 1;
  const sequence = view.getUint32(4, true), base = view.getUint32(8, true), groups = view.getUint16(12, true);
  if (kind === 2 && base !== stream.sequence)
    throw new Error(`changes against state ${base}, but this page holds ${stream.sequence}`);
  let at = 14;
  for (let g = 0; g < groups; ++g) {
    const index = view.getUint16(at, true), records = view.getUint16(at + 2, true);
    at += 4;
    if (kind === 1) stream.modules[index] = moduleState(records);
    const module = stream.modules[index];
    for (let r = 0; r < records; ++r) {
      const e = view.getUint16(at, true), fields = view.getUint8(at + 2);
      at += 3;
      if (fields & 1) module.flags[e] = view.getUint8(at++);
      for (let v = 0; v < 3; ++v)
        if (fields & (2 << v)) { module.values[3 * e + v] = view.getFloat32(at, true); at += 4; }
      if (fields & 16) { module.bitmap[e] = view.getInt32(at, true); at += 4; }
      if (fields & 32) {
        const length = view.getUint8(at++);
        module.text[e] = String.fromCharCode(...new Uint8Array(buffer, at, length));
        at += length;
      }
      if (!module.changed[e]) { module.changed[e] = 1; stream.changed.push(index, e); }
    }
  }
  if (at !== buffer.byteLength) throw new Error("bytes after the last group of a state message");
  if (kind === 1 || night !== stream.night) stream.all = true;
  stream.night = night;
  stream.sequence = sequence;
}

// The messages not yet drawn. Each display refresh draws the next state, so
// states that arrive close together are still each shown; a page that has
// fallen behind (more than `catchUp` waiting) draws the newest at once.
const incoming = [], catchUp = 3;
function takeIncoming() {
  const count = incoming.length > catchUp ? incoming.length : Math.min(1, incoming.length);
  for (const buffer of incoming.splice(0, count)) {
    try {
      applyState(buffer);
      ++stats.pending;
    } catch (error) {
      console.error("state stream:", error.message);
      incoming.length = 0;
      socket.close();  // out of step: a new connection starts with a full state
      return;
    }
  }
}

// ---- where an element draws ----------------------------------------------------------
// The same geometry as the host's: a bitmap at its place, a needle's bitmap
// turned about its pivot, a string's box, a window. In gauge units; null when
// it draws nothing, the whole gauge when its area cannot be told.
function elementBounds(module, state, e) {
  const element = module.elements[e];
  if (state.flags[e] & HIDDEN) return null;
  const whole = [0, 0, module.width, module.height];
  const at = (x, y, bitmap) => bitmap ? [x, y, x + bitmap.width, y + bitmap.height] : null;
  const v = 3 * e;
  switch (element.kind) {
    case KIND.static: return at(element.x, element.y, module.bitmaps.picture.get(element.resource));
    case KIND.icon:
      return state.flags[e] & SHOWS_BITMAP ? at(element.x, element.y, module.bitmaps.picture.get(state.bitmap[e])) : null;
    case KIND.slider: {
      const dx = state.values[v], dy = state.values[v + 1];
      if (!drawable(dx) || !drawable(dy)) return null;
      return at(element.x + dx, element.y + dy, module.bitmaps.picture.get(element.resource));
    }
    case KIND.string: return [element.x, element.y, element.x + element.box[0], element.y + element.box[1]];
    case KIND.needle: {
      const bitmap = module.bitmaps.picture.get(element.resource);
      if (!bitmap) return null;
      const angle = state.values[v];
      if (!Number.isFinite(angle)) return whole;
      const m = needleMatrix(element, angle);
      let box = [Infinity, Infinity, -Infinity, -Infinity];
      for (const [x, y] of [[0, 0], [bitmap.width, 0], [0, bitmap.height], [bitmap.width, bitmap.height]]) {
        const px = m.a * x + m.c * y + m.e, py = m.b * x + m.d * y + m.f;
        box = [Math.min(box[0], px), Math.min(box[1], py), Math.max(box[2], px), Math.max(box[3], py)];
      }
      return box;
    }
    case KIND.moving:
    case KIND.sprite: {
      const mask = module.bitmaps.mask.get(element.resource + 1);
      return mask ? at(element.x, element.y, mask) : whole;
    }
    default: return whole;
  }
}

function drawable(offset) { return Number.isFinite(offset) && Math.abs(offset) <= panel.rules.max_element_offset; }

// Needle: the turning point is the centre of the position's pixel; the bitmap
// turns so its +x points at the angle (clockwise from up), its pivot pixel there.
function needleMatrix(element, angle) {
  return new DOMMatrix().translate(element.x + 0.5, element.y + 0.5).rotate(angle - 90)
    .translate(-element.pivotX - 0.5, -element.pivotY - 0.5);
}

// Where each placement of this window lies, in device pixels.
let placements = [];
function placeAll() {
  if (!panel) return;
  glyphs.clear();  // drawn at the old scale
  prepared.clear();
  const win = panel.windows[windowIndex];
  placements = win.placements.map((p) => {
    const module = panel.loaded[p.module];
    const kx = scaleX * p.w / module.width, ky = scaleY * p.h / module.height;
    const clip = module.clip;
    const area = roundOut(scaleX * p.x + clip[0] * kx, scaleY * p.y + clip[1] * ky,
      scaleX * p.x + (clip[0] + clip[2]) * kx, scaleY * p.y + (clip[1] + clip[3]) * ky);
    return {index: p.module, module, x: scaleX * p.x, y: scaleY * p.y, kx, ky,
      area: cut(area, [0, 0, canvas.width, canvas.height]), areas: new Array(module.elements.length).fill(null)};
  });
}

function roundOut(left, top, right, bottom) {
  const x = Math.floor(left), y = Math.floor(top);
  return [x, y, Math.ceil(right) - x, Math.ceil(bottom) - y];
}
function cut(a, b) {
  const x = Math.max(a[0], b[0]), y = Math.max(a[1], b[1]);
  const r = Math.min(a[0] + a[2], b[0] + b[2]), btm = Math.min(a[1] + a[3], b[1] + b[3]);
  return r > x && btm > y ? [x, y, r - x, btm - y] : null;
}
function overlap(a, b) { return a && b && a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3]; }

// An element's area on the canvas: its bounds in device pixels, rounded out
// and widened by what bilinear filtering can spread, cut to its gauge.
function deviceArea(placed, state, e) {
  const box = elementBounds(placed.module, state, e);
  if (!box || !placed.area) return null;
  const margin = 1 + Math.ceil(Math.max(placed.kx, placed.ky) / 2);
  const area = roundOut(placed.x + box[0] * placed.kx - margin, placed.y + box[1] * placed.ky - margin,
    placed.x + box[2] * placed.kx + margin, placed.y + box[3] * placed.ky + margin);
  return cut(area, placed.area);
}

// ---- drawing, one function per element kind --------------------------------------------
// Each draws in gauge units, the context's transform set to the gauge's place.
// `dim` is the share of brightness an element loses (0: none), by the host's
// two settings (host/render.hpp): a lit element at the displays' brightness,
// a static image or an unlit element at the panel lighting's at night (1 by
// day). Dimmed, it is drawn through copies of its bitmaps darkened by that
// share, or in a darkened colour (the host darkens the element's group, which
// comes to the same).
const brightness = {displays: 1, panelLighting: null};  // null: the description's default night

// How bright the lit and the unlit parts are drawn now.
function shares() {
  const rules = panel.rules;
  let unlit = 1;
  if (stream.night) {
    unlit = brightness.panelLighting === null || rules.night_panel_lowest === undefined
      ? 1 - rules.night_dimming
      : rules.night_panel_lowest + (rules.night_panel_highest - rules.night_panel_lowest) * brightness.panelLighting;
  }
  const clamp = (v) => Math.min(1, Math.max(0, v));
  return {lit: clamp(brightness.displays), unlit: clamp(unlit)};
}

function dimmedColour(element, dim) {
  let css = element.dimColors.get(dim);
  if (!css) element.dimColors.set(dim, css = colour(element.hex, 1 - dim));
  return css;
}

function picture(module, id, dim) {
  const bitmap = module.bitmaps.picture.get(id);
  return bitmap && dim ? dimmed(module, "picture", id, bitmap, dim) : bitmap;
}

function dimmed(module, role, id, bitmap, dim) {
  const key = id + "@" + dim;
  let copy = module.dimmed[role].get(key);
  if (!copy) {
    copy = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = copy.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    g.globalCompositeOperation = "source-atop";
    g.fillStyle = `rgba(0, 0, 0, ${dim})`;
    g.fillRect(0, 0, bitmap.width, bitmap.height);
    module.dimmed[role].set(key, copy);
  }
  return copy;
}

// Static image: the bitmap at the position.
function drawStatic(g, module, element, state, e, dim) {
  const bitmap = picture(module, element.resource, dim);
  if (bitmap) drawPrepared(g, bitmap, element.x, element.y);
}

// Needle: turned about its pivot by its angle.
function drawNeedle(g, module, element, state, e, dim) {
  const bitmap = picture(module, element.resource, dim);
  if (!bitmap) return;
  g.save();
  g.transform(...matrixArgs(needleMatrix(element, state.values[3 * e])));
  g.drawImage(bitmap, 0, 0);
  g.restore();
}

// Icon: the bitmap of its state, if the state has one.
function drawIcon(g, module, element, state, e, dim) {
  if (!(state.flags[e] & SHOWS_BITMAP)) return;
  const bitmap = picture(module, state.bitmap[e], dim);
  if (bitmap) drawPrepared(g, bitmap, element.x, element.y);
}

// Slider: the bitmap at position + offset; an offset beyond the limit draws nothing.
function drawSlider(g, module, element, state, e, dim) {
  const dx = state.values[3 * e], dy = state.values[3 * e + 1];
  const bitmap = picture(module, element.resource, dim);
  if (bitmap && drawable(dx) && drawable(dy)) g.drawImage(bitmap, element.x + dx, element.y + dy);
}

// Moving image: at the window's position, the picture raised by its offset,
// seen through the window, then the window's frame. Without an offset (NaN)
// the window shows nothing.
function drawMoving(g, module, element, state, e, dim) {
  const offset = state.values[3 * e];
  const image = Number.isFinite(offset) ? picture(module, element.resource, dim) : null;
  drawWindow(g, module, element, dim, image && ((s) => s.drawImage(image, 0, -offset)));
}

// Sprite: at the window's pivot, turned counterclockwise by its turn, shifted
// by its shift, the texture's centre; seen through the window, then the
// window's frame. A shift beyond the limit leaves the window empty.
function drawSprite(g, module, element, state, e, dim) {
  const v = 3 * e, shiftX = state.values[v], shiftY = state.values[v + 1], turn = state.values[v + 2];
  const texture = drawable(shiftX) && drawable(shiftY) ? picture(module, element.resource, dim) : null;
  drawWindow(g, module, element, dim, texture && ((s) => {
    s.translate(element.pivotX, element.pivotY);
    s.rotate(-turn * Math.PI / 180);
    s.translate(shiftX - texture.width / 2, shiftY - texture.height / 2);
    s.drawImage(texture, 0, 0);
  }));
}

// A window at the element's position: clipped to the window's area rounded
// out to whole device pixels; the picture (drawn by `paint` in window units)
// seen where the mask is (the pixels of the window's colour, as a path: at
// whole scales the very pixels of the host's mask, in between their edges
// covered by area rather than sampled); then the frame over it.
function drawWindow(g, module, element, dim, paint) {
  const mask = module.bitmaps.mask.get(element.resource + 1);
  g.translate(element.x, element.y);
  if (mask) {
    const m = g.getTransform();
    const corners = [[0, 0], [mask.width, 0], [0, mask.height], [mask.width, mask.height]]
      .map(([x, y]) => [m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f]);
    const area = roundOut(Math.min(...corners.map((p) => p[0])), Math.min(...corners.map((p) => p[1])),
      Math.max(...corners.map((p) => p[0])), Math.max(...corners.map((p) => p[1])));
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.beginPath();
    g.rect(...area);
    g.clip();
    g.setTransform(m);
  }
  if (paint) {
    g.save();
    if (mask) g.clip(module.windowPaths.get(element.resource + 1));
    paint(g);
    g.restore();
  }
  const frame = module.bitmaps.frame.get(element.resource + 1);
  if (frame) drawPrepared(g, dim ? dimmed(module, "frame", element.resource + 1, frame, dim) : frame, 0, 0);
}

// A window's mask as a path: its opaque pixels in runs, rows with the same
// runs joined into rectangles.
function maskPath(mask) {
  const c = new OffscreenCanvas(mask.width, mask.height).getContext("2d", {willReadFrequently: true});
  c.drawImage(mask, 0, 0);
  const alpha = c.getImageData(0, 0, mask.width, mask.height).data;
  const path = new Path2D();
  let open = new Map();  // "x0,x1" -> first row
  const close = (key, top, bottom) => {
    const [x0, x1] = key.split(",").map(Number);
    path.rect(x0, top, x1 - x0, bottom - top);
  };
  for (let y = 0; y <= mask.height; ++y) {
    const runs = new Map();
    if (y < mask.height)
      for (let x = 0; x < mask.width;) {
        if (alpha[4 * (y * mask.width + x) + 3] < 128) { ++x; continue; }
        const start = x;
        while (x < mask.width && alpha[4 * (y * mask.width + x) + 3] >= 128) ++x;
        const key = start + "," + x;
        runs.set(key, open.has(key) ? open.get(key) : y);
      }
    for (const [key, top] of open) if (!runs.has(key) || runs.get(key) !== top) close(key, top, y);
    open = runs;
  }
  return path;
}

// A bitmap drawn unturned at a scale or a fraction of a pixel goes through a
// copy drawn once at its size on the canvas and its fraction of a pixel (the
// same samples as drawing it there), then copied at whole pixels, as the
// host's prepared copies: much less work for what is drawn frame after frame.
const prepared = new Map();  // bitmap -> Map(key -> {image, reach})
function drawPrepared(g, bitmap, x, y) {
  const m = g.getTransform();
  const deviceX = m.a * x + m.e, deviceY = m.d * y + m.f;
  if (m.b !== 0 || m.c !== 0 || !(m.a > 0) || !(m.d > 0) ||
      (m.a === 1 && m.d === 1 && Number.isInteger(deviceX) && Number.isInteger(deviceY))) {
    g.drawImage(bitmap, x, y);
    return;
  }
  const wholeX = Math.floor(deviceX), wholeY = Math.floor(deviceY);
  const fractionX = deviceX - wholeX, fractionY = deviceY - wholeY;
  const key = `${m.a},${m.d},${fractionX},${fractionY}`;
  let copies = prepared.get(bitmap);
  if (!copies) prepared.set(bitmap, copies = new Map());
  let copy = copies.get(key);
  if (!copy) {
    const reach = 1 + Math.ceil(Math.max(m.a, m.d) / 2);
    const width = Math.ceil(fractionX + bitmap.width * m.a) + 2 * reach;
    const height = Math.ceil(fractionY + bitmap.height * m.d) + 2 * reach;
    if (width * height > 16 << 20) {
      g.drawImage(bitmap, x, y);
      return;
    }
    const canvas = new OffscreenCanvas(width, height);
    const c = canvas.getContext("2d");
    c.imageSmoothingQuality = "low";
    c.setTransform(m.a, 0, 0, m.d, fractionX + reach, fractionY + reach);
    c.drawImage(bitmap, 0, 0);
    copy = {image: canvas.transferToImageBitmap(), reach};
    copies.set(key, copy);
  }
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.drawImage(copy.image, wholeX - copy.reach, wholeY - copy.reach);
  g.setTransform(m);
}

// String: laid out in gauge units as the host lays it out (host/text_layout.hpp,
// from the served tables of the fonts' unhinted metrics): the pixel size a
// share of the box's height; the pen from the box's left edge, each character
// at the pen, the pen then on by its advance × size × squeeze (a space by a
// digit's where the face lays text out in cells) plus the tracking; the marks
// the face keeps at full width centred on their squeezed advance; the digits'
// top hanging text_top_margin of the size below the box's top. Each glyph's
// place is rounded to whole device pixels, as the host's are; cut at the box,
// in the record's colour, darkened when dimmed. Each glyph is drawn once at
// the canvas's scale and then copied to its places.
function drawString(g, module, element, state, e, dim) {
  const face = element.face, text = state.text[e];
  if (!face || element.font === undefined || !text) return;
  const metrics = panel.fonts[element.font].glyphs, characters = panel.text.characters;
  const size = element.box[1] * face.size_per_box_height;
  const squeeze = face.width_scale * size, tracking = face.tracking * size;
  const zero = metrics["0".charCodeAt(0) - 0x20];
  const baseline = element.y + size * (panel.text.top_margin - zero[2]);
  g.beginPath();
  g.rect(element.x, element.y, element.box[0], element.box[1]);
  g.clip();
  const m = g.getTransform();
  g.setTransform(1, 0, 0, 1, 0, 0);
  const colour = dim ? dimmedColour(element, dim) : element.color;
  let pen = element.x;
  for (let i = 0; i < text.length; ++i) {
    const byte = text.charCodeAt(i);
    if (byte < 0x20) continue;
    const metric = metrics[byte - 0x20];
    if (byte === 0x20) {
      pen += (face.digit_wide_spaces ? zero[0] : metric[0]) * squeeze + tracking;
      continue;
    }
    const character = characters[byte - 0x20];
    const advance = metric[0] * squeeze;
    const fullWidth = face.full_width_marks && panel.text.marks.includes(character);
    const x = fullWidth ? pen + (advance - metric[0] * size) / 2 : pen;
    pen += advance + tracking;
    const image = glyph(element.font, size, character, fullWidth ? 1 : face.width_scale, colour, m);
    if (image) g.drawImage(image.canvas, Math.round(m.a * x + m.c * baseline + m.e) - image.x,
      Math.round(m.b * x + m.d * baseline + m.f) - image.y);
  }
}

// A glyph drawn at the canvas's scale with its origin on a whole pixel (x, y)
// of its own small canvas; null for a glyph that draws nothing.
const glyphs = new Map();
function glyph(font, size, character, squeeze, colour, m) {
  const key = `${font}|${size}|${character}|${squeeze}|${colour}|${m.a}|${m.b}|${m.c}|${m.d}`;
  let found = glyphs.get(key);
  if (found !== undefined) return found;
  const measure = scratchText;
  measure.setTransform(1, 0, 0, 1, 0, 0);
  measure.textRendering = "geometricPrecision";
  measure.font = `${size}px "${panel.fontFamily(font)}"`;
  const box = measure.measureText(character);
  const corners = [[-box.actualBoundingBoxLeft, -box.actualBoundingBoxAscent],
    [box.actualBoundingBoxRight, box.actualBoundingBoxDescent]]
    .map(([x, y]) => [m.a * squeeze * x + m.c * y, m.b * squeeze * x + m.d * y]);
  const left = Math.floor(Math.min(corners[0][0], corners[1][0])) - 2;
  const top = Math.floor(Math.min(corners[0][1], corners[1][1])) - 2;
  const width = Math.ceil(Math.max(corners[0][0], corners[1][0])) + 2 - left;
  const height = Math.ceil(Math.max(corners[0][1], corners[1][1])) + 2 - top;
  found = null;
  if (width > 0 && height > 0 && width < 4096 && height < 4096) {
    const canvas = new OffscreenCanvas(width, height);
    const c = canvas.getContext("2d");
    c.setTransform(m.a * squeeze, m.b * squeeze, m.c, m.d, -left, -top);
    c.font = measure.font;
    c.textRendering = "geometricPrecision";  // unhinted outlines, as the host draws them
    c.fillStyle = colour;
    c.fillText(character, 0, 0);
    found = {canvas, x: -left, y: -top};
  }
  glyphs.set(key, found);
  return found;
}
const scratchText = new OffscreenCanvas(1, 1).getContext("2d");

const DRAW = [drawStatic, drawNeedle, drawString, drawSlider, drawIcon, drawMoving, drawSprite];

// ---- redrawing what changed -------------------------------------------------------------
// At most once a display refresh, and only when something changed: each changed
// element's old and new areas on the canvas, overlapping areas merged, and in
// each area the background and every element that reaches into it, in chain
// order (as the host's PanelCanvas redraws).
let drawScheduled = false;
function scheduleDraw() {
  if (drawScheduled) return;
  drawScheduled = true;
  requestAnimationFrame(draw);
}

function redrawAll() { stream.all = true; scheduleDraw(); }

const stats = {
  messages: 0, pending: 0, draws: 0, superseded: 0, times: [],
  reset() { this.messages = 0; this.draws = 0; this.superseded = 0; this.times = []; },
  summary() {
    const t = this.times.slice().sort((a, b) => a - b);
    const at = (share) => t.length ? t[Math.min(t.length - 1, Math.floor(share * t.length))] : NaN;
    return {median: at(0.5), p95: at(0.95), max: t.length ? t[t.length - 1] : NaN, draws: this.draws,
      messages: this.messages, superseded: this.superseded};
  },
};
window.corvaneStats = stats;

function draw() {
  drawScheduled = false;
  takeIncoming();
  if (incoming.length) scheduleDraw();
  if (!panel || !placements.length) return;
  const start = performance.now();
  const dirty = [];
  const add = (rect) => {
    if (!rect) return;
    for (let i = 0; i < dirty.length;) {
      if (overlap(dirty[i], rect)) {
        const x = Math.min(rect[0], dirty[i][0]), y = Math.min(rect[1], dirty[i][1]);
        rect = [x, y, Math.max(rect[0] + rect[2], dirty[i][0] + dirty[i][2]) - x,
          Math.max(rect[1] + rect[3], dirty[i][1] + dirty[i][3]) - y];
        dirty[i] = dirty[dirty.length - 1];
        dirty.pop();
        i = 0;
      } else {
        ++i;
      }
    }
    dirty.push(rect);
  };
  const all = stream.all;
  for (const placed of placements) {
    const state = stream.modules[placed.index];
    if (!state) continue;
    if (all) {
      for (let e = 0; e < placed.areas.length; ++e) placed.areas[e] = deviceArea(placed, state, e);
      continue;
    }
  }
  if (!all) {
    const changed = stream.changed;
    for (let i = 0; i < changed.length; i += 2) {
      const index = changed[i], e = changed[i + 1];
      const state = stream.modules[index];
      for (const placed of placements) {
        if (placed.index !== index || e >= placed.areas.length) continue;
        const now = deviceArea(placed, state, e);
        add(placed.areas[e]);
        add(now);
        placed.areas[e] = now;
      }
    }
  } else {
    dirty.push([0, 0, canvas.width, canvas.height]);
  }
  for (let i = 0; i < stream.changed.length; i += 2) {
    const state = stream.modules[stream.changed[i]];
    if (state) state.changed[stream.changed[i + 1]] = 0;
  }
  stream.changed.length = 0;
  stream.all = false;
  for (const area of dirty) redraw(area);
  canvas.dataset.sequence = String(stream.sequence);
  stats.times.push(performance.now() - start);
  ++stats.draws;
  if (stats.pending > 1) stats.superseded += stats.pending - 1;
  stats.pending = 0;
}

function redraw(area) {
  const g = context;
  const background = panel.windows[windowIndex].background;
  g.save();
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.beginPath();
  g.rect(...area);
  g.clip();
  if (background) {
    // The window's background dims with the panel (host::background_colour).
    const unlit = shares().unlit;
    const [r, gr, b] = background.map((c) => Math.round(c * unlit));
    g.fillStyle = `rgb(${r}, ${gr}, ${b})`;
    g.fillRect(...area);
  } else {
    g.clearRect(...area);
  }
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = "low";  // bilinear, as the host's filter
  const share = shares();
  for (const placed of placements) {
    if (!overlap(placed.area, area)) continue;
    const state = stream.modules[placed.index];
    if (!state) continue;
    const module = placed.module;
    let started = false;
    for (let e = 0; e < module.elements.length; ++e) {
      if (!overlap(placed.areas[e], area) || (state.flags[e] & HIDDEN)) continue;
      const element = module.elements[e];
      const draw = DRAW[element.kind];
      if (!draw) continue;
      if (!started) {
        started = true;
        g.save();
        g.setTransform(placed.kx, 0, 0, placed.ky, placed.x, placed.y);
        g.beginPath();
        g.rect(...module.clip);
        g.clip();
      }
      const dim = 1 - (element.kind === KIND.static || !(state.flags[e] & LIT) ? share.unlit : share.lit);
      g.save();
      draw(g, module, element, state, e, dim);
      g.restore();
    }
    if (started) g.restore();
  }
  g.restore();
}

function matrixArgs(m) { return [m.a, m.b, m.c, m.d, m.e, m.f]; }

// ---- pointer input -------------------------------------------------------------
// A press goes at once; while the button or finger stays down the same point
// repeats (knobs and trim switches step on, faster the longer they are held),
// and movement is sent as drags (levers follow it); lifting sends a release.
// Each repeat says how long the press has lasted, now and at the repeat
// before: the server makes the steps the host's rule (host::held_steps) puts
// between the two, so this timer's period does not set the knob's speed.
const REPEAT_PERIOD = 50;
let held = null;  // {x, y, timer, pressed, since}
let dragPending = null;

function panelPoint(event) {
  const r = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - r.left) / r.width * panelWidth);
  const y = Math.floor((event.clientY - r.top) / r.height * panelHeight);
  return {x: Math.min(Math.max(x, 0), panelWidth - 1), y: Math.min(Math.max(y, 0), panelHeight - 1)};
}

function mouse(action, p) { send({type: "mouse", action, x: p.x, y: p.y}); }

function stopRepeat() {
  if (held) clearTimeout(held.timer);
}

canvas.addEventListener("pointerdown", (event) => {
  if (event.button !== 0 || !panelWidth) return;
  event.preventDefault();
  // Focus for the keys without scrolling: a canvas drawn larger than the
  // stage would otherwise move under the pointer at the press, and every
  // point of the drag would land that much off.
  canvas.focus({preventScroll: true});
  canvas.setPointerCapture(event.pointerId);
  const p = panelPoint(event);
  stopRepeat();
  held = {x: p.x, y: p.y, timer: 0, pressed: performance.now(), since: 0};
  mouse("press", p);
  const repeat = () => {
    if (!held) return;
    const now = Math.min(3600e3, performance.now() - held.pressed);
    send({type: "mouse", action: "repeat", x: held.x, y: held.y, held_ms: now, since_ms: held.since});
    held.since = now;
    held.timer = setTimeout(repeat, REPEAT_PERIOD);
  };
  held.timer = setTimeout(repeat, REPEAT_PERIOD);
  hideTooltip();
});

canvas.addEventListener("pointermove", (event) => {
  if (!panelWidth) return;
  const p = panelPoint(event);
  if (held) {
    if (p.x === held.x && p.y === held.y) return;
    held.x = p.x; held.y = p.y;
    if (!dragPending) requestAnimationFrame(() => { if (dragPending && held) mouse("drag", dragPending); dragPending = null; });
    dragPending = p;
  } else {
    hover(p, event);
  }
});

function release(event) {
  if (!held) return;
  stopRepeat();
  const p = event.type === "pointercancel" ? held : panelPoint(event);
  held = null;
  mouse("release", p);
}
canvas.addEventListener("pointerup", release);
canvas.addEventListener("pointercancel", release);
canvas.addEventListener("contextmenu", (event) => event.preventDefault());

// The wheel over a knob half or trim switch turns it one step a notch (the
// host picks the half: host::PanelHost::wheel); up is away from the user.
// A mouse's notch is one event; a touchpad's small deltas add up to notches.
let wheelDelta = 0;
const WHEEL_NOTCH = 100;  // pixels of a line-less wheel delta that make a notch
canvas.addEventListener("wheel", (event) => {
  if (!panelWidth) return;
  event.preventDefault();
  const pixels = event.deltaY * (event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? canvas.clientHeight : 1);
  let notches;
  if (Math.abs(pixels) >= WHEEL_NOTCH / 2) {
    notches = -Math.sign(pixels) * Math.min(20, Math.max(1, Math.round(Math.abs(pixels) / WHEEL_NOTCH)));
    wheelDelta = 0;
  } else {
    wheelDelta += pixels;
    if (Math.abs(wheelDelta) < WHEEL_NOTCH) return;
    notches = -Math.sign(wheelDelta);
    wheelDelta = 0;
  }
  const p = panelPoint(event);
  send({type: "mouse", action: "wheel", x: p.x, y: p.y, notches});
}, {passive: false});

// ---- hover: cursor shape and tooltip ---------------------------------------------
const CURSORS = {0: "default", 1: "n-resize", 2: "s-resize", 5: "pointer"};
let hoverAt = null, hoverClient = null, hoverSent = false;

function hover(p, event) {
  hoverClient = {x: event.clientX, y: event.clientY};
  if (hoverAt && hoverAt.x === p.x && hoverAt.y === p.y) return;
  hoverAt = p;
  if (!hoverSent) {
    hoverSent = true;
    requestAnimationFrame(() => { hoverSent = false; if (hoverAt) send({type: "hover", x: hoverAt.x, y: hoverAt.y}); });
  }
}

function onHover(answer) {
  canvas.style.cursor = CURSORS[answer.cursor] || "default";
  // The hot spot's own name ("Heading knob, decrease") above the gauge's tooltip.
  const lines = [answer.name, answer.tooltip].filter((text) => text);
  if (lines.length && hoverClient && !held) {
    tooltip.textContent = lines.join("\n");
    tooltip.style.left = (hoverClient.x + 14) + "px";
    tooltip.style.top = (hoverClient.y + 18) + "px";
    tooltip.hidden = false;
  } else {
    hideTooltip();
  }
}
function hideTooltip() { tooltip.hidden = true; }
canvas.addEventListener("pointerleave", () => { hideTooltip(); hoverAt = null; });

// ---- keys ------------------------------------------------------------------------
// The flying keys and the systems keys go to the server (server/host_panel.cpp);
// F and Escape are the page's own (full screen).
const FLYING_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Home", "End",
  "KeyG", "BracketLeft", "BracketRight", "KeyZ", "KeyB", "KeyQ", "KeyW", "Digit1", "Digit2"]);
function key(event, down) {
  // Keys typed into the bar's fields and choosers are theirs.
  if (event.target.tagName === "SELECT" || event.target.tagName === "INPUT" || event.ctrlKey || event.altKey ||
      event.metaKey) return;
  if (down && !event.repeat && (event.code === "KeyF" || (event.code === "Escape" && fullScreen.on))) {
    event.preventDefault();
    return setFullScreen(event.code === "KeyF" ? !fullScreen.on : false);
  }
  if (!FLYING_KEYS.has(event.code)) return;
  event.preventDefault();
  if (event.repeat) return;
  send({type: "key", code: event.code, down});
}
window.addEventListener("keydown", (event) => key(event, true));
window.addEventListener("keyup", (event) => key(event, false));

// ---- the bar ---------------------------------------------------------------------
$("lighting").addEventListener("click", () => control({lighting: lastStatus.lighting === "night" ? "day" : "night"}));
// One pause for the simulation and for a recording alike: the server pauses a
// recording itself, and its status's "paused" says whether either holds.
$("pause").addEventListener("click", () => control({pause: !lastStatus.paused}));
$("restart").addEventListener("click", () => chooseScenario($("scenario").value));
$("keys-button").addEventListener("click", () => {
  $("keys").hidden = !$("keys").hidden;
  $("keys-button").setAttribute("aria-expanded", String(!$("keys").hidden));
});

// ---- the bar: scenarios --------------------------------------------------------
// Choosing a scenario starts it, and Restart starts the one shown again (its
// timetable too, if the user had taken over). The chooser keeps the choice
// while the server starts it: a status still naming the old one does not
// move it back.
let chosenScenario = null, chosenAt = 0;
function chooseScenario(name) {
  chosenScenario = name;
  chosenAt = performance.now();
  control({scenario: name, restart: true});
  showScenario(name);
}
$("scenario").addEventListener("change", () => chooseScenario($("scenario").value));

function showScenario(name) {
  const about = (lastStatus.scenario_descriptions || {})[name] || "";
  $("scenario-about").textContent = about;
  $("scenario-about").title = about;
  $("scenario").title = about ? name + ": " + about : "Scenario";
}

function onScenarios(status) {
  const chooser = $("scenario");
  const names = status.scenarios || [];
  if (chooser.options.length !== names.length || names.some((n, i) => chooser.options[i].value !== n))
    chooser.replaceChildren(...names.map((n) => new Option(n, n)));
  // A choice is kept until the server runs it, or for 5 s if it never does.
  if (chosenScenario !== null && (status.scenario === chosenScenario || status.error ||
      performance.now() - chosenAt > 5000)) chosenScenario = null;
  const shown = chosenScenario ?? status.scenario;
  if (shown && document.activeElement !== chooser) chooser.value = shown;
  showScenario(chooser.value);
  // The timetable handed over to the user: the scenario's timed actions stopped.
  const source = status.source || {};
  $("handover").hidden = !source.you_have_control;
}

// ---- the bar: systems strip --------------------------------------------------------
// The model's systems switches (battery, fuel levers, starters), lit as the
// model has them; each button is also a key (listed in Keys).
const SYSTEMS = [["battery", "BAT", "Battery (B)"], ["fuel1", "FUEL 1", "Fuel lever, engine 1 (Q)"],
  ["fuel2", "FUEL 2", "Fuel lever, engine 2 (W)"], ["starter1", "START 1", "Starter, engine 1 (1)"],
  ["starter2", "START 2", "Starter, engine 2 (2)"]];
$("systems").replaceChildren(...SYSTEMS.map(([name, label, title]) => {
  const button = document.createElement("button");
  button.type = "button";
  button.id = "systems-" + name;
  button.textContent = label;
  button.title = title;
  button.addEventListener("click", () => control({systems: name}));
  return button;
}));
function onSystems(source) {
  const model = source.kind === "model" && Array.isArray(source.engines);
  $("systems").hidden = !model;
  if (!model) return;
  const engine = (i) => source.engines[i] || {};
  const on = {battery: source.battery, fuel1: engine(0).fuel, fuel2: engine(1).fuel,
    starter1: engine(0).starter, starter2: engine(1).starter};
  for (const [name] of SYSTEMS) $("systems-" + name).classList.toggle("on", !!on[name]);
  for (const i of [0, 1]) $("systems-starter" + (i + 1)).classList.toggle("running", !!engine(i).running);
}

// ---- the bar: brightness -------------------------------------------------------------
// Two dimmers, as in the cockpit: the displays, and the panel lighting at
// night. They are the server's settings, so /panel.png and every page follow.
for (const [id, command] of [["displays", "displays"], ["panel-lighting", "panel_lighting"]]) {
  $(id).addEventListener("input", () => {
    $(id).dataset.moving = "1";
    control({[command]: Number($(id).value)});
  });
  $(id).addEventListener("change", () => { delete $(id).dataset.moving; });
}
function onBrightness(status) {
  const displays = Number.isFinite(status.displays) ? status.displays : 1;
  const panelLighting = Number.isFinite(status.panel_lighting) ? status.panel_lighting : null;
  for (const [id, value] of [["displays", displays], ["panel-lighting", panelLighting]])
    if (value !== null && !$(id).dataset.moving) $(id).value = String(value);
  if (displays !== brightness.displays || panelLighting !== brightness.panelLighting) {
    brightness.displays = displays;
    brightness.panelLighting = panelLighting;
    redrawAll();
  }
}

// ---- the bar: full screen ----------------------------------------------------------
// The panel alone: the bar hides (and the browser goes full screen where it
// lets the page); a tap at the top of the screen shows the bar again over the
// panel for a while; F, Escape or the button leave.
const fullScreen = {on: false, hideTimer: 0};
function setFullScreen(on) {
  fullScreen.on = on;
  document.body.classList.toggle("full-screen", on);
  document.body.classList.remove("bar-shown");
  $("full-screen").textContent = on ? "Leave full screen" : "Full screen";
  $("full-screen").title = (on ? "Leave full screen" : "Full screen: the panel alone") +
    " (F); a tap at the top shows the bar";
  try {
    if (on && !document.fullscreenElement && document.documentElement.requestFullscreen)
      document.documentElement.requestFullscreen().catch(() => {});
    else if (!on && document.fullscreenElement) document.exitFullscreen().catch(() => {});
  } catch (error) { /* the browser keeps its window: the bar still hides */ }
  fit();
}
$("full-screen").addEventListener("click", () => setFullScreen(!fullScreen.on));
document.addEventListener("fullscreenchange", () => {
  if (!document.fullscreenElement && fullScreen.on) setFullScreen(false);  // the browser's own Escape
});
$("reveal").addEventListener("pointerdown", (event) => {
  event.preventDefault();
  document.body.classList.add("bar-shown");
  arrangeBar();
  clearTimeout(fullScreen.hideTimer);
  const hideLater = () => {
    fullScreen.hideTimer = setTimeout(() => {
      if ($("bar").matches(":hover") || !$("more-menu").hidden) return hideLater();
      document.body.classList.remove("bar-shown");
    }, 4000);
  };
  hideLater();
});

// ---- the bar: room -------------------------------------------------------------
// The bar is one line where it can be: what it has no room for goes, a group
// at a time and the least needed first, into the menu behind "⋯" (More), where
// it works as on the bar; while a recording plays, its timeline keeps at least
// 240 px (a pixel a few seconds of a long flight). The last steps leave the
// file's name out of the recording's readout (it stays in the tooltip), put
// the recording's clock over its time and show Full screen as a mark (its
// words in its tooltip). Re-arranged when the window's
// width or the bar's set of items changes, not on every status.
// A step is the items it moves into the menu, or a class (".name") that makes
// the bar's own items smaller.
const BAR_SHEDDING = [["fps-readout", "viewers-readout"], ["dimmers"], ["sim-readout"], ["title"], ["scenario-about"],
  ["windows"], ["lighting"], [".short-recording"], [".stacked-readouts"], [".full-screen-mark"]];
const MENU_ORDER = ["title", "scenario-about", "lighting", "sim-readout", "fps-readout", "viewers-readout", "dimmers",
  "windows"];
const TIMELINE_ROOM = 240;
const barHomes = new Map(MENU_ORDER.map((id) => {
  const home = document.createComment(id);
  $(id).before(home);
  return [id, home];
}));
$("more").addEventListener("click", () => showMoreMenu($("more-menu").hidden));
function showMoreMenu(shown) {
  $("more-menu").hidden = !shown;
  $("more").setAttribute("aria-expanded", String(shown));
}
document.addEventListener("pointerdown", (event) => {
  if (!$("more-menu").hidden && !$("more-menu").contains(event.target) && !$("more").contains(event.target))
    showMoreMenu(false);
});

// The bar's shown items, left to right (the replay controls' own items in
// place of their group), and whether they sit on one line without touching.
function barFits() {
  const bar = $("bar");
  const items = [...bar.children].flatMap((e) => e.id === "replay" ? [...e.children] : [e])
    .filter((e) => e.id !== "more-menu" && e.getClientRects().length > 0)
    .map((e) => e.getBoundingClientRect());
  if (!items.length) return true;
  const middles = items.map((r) => (r.top + r.bottom) / 2);
  if (Math.max(...middles) - Math.min(...middles) > 12) return false;
  for (let i = 1; i < items.length; ++i) if (items[i].left < items[i - 1].right - 0.5) return false;
  const inner = bar.getBoundingClientRect().right - parseFloat(getComputedStyle(bar).paddingRight);
  if (items[items.length - 1].right > inner + 0.5) return false;
  return !replaying || $("timeline").getBoundingClientRect().width >= TIMELINE_ROOM;
}

function arrangeBar() {
  const bar = $("bar");
  if (!bar.getClientRects().length) return;  // hidden (full screen): arranged when shown
  const placeShed = (steps) => {
    const shed = new Set(BAR_SHEDDING.slice(0, steps).flat());
    for (const id of MENU_ORDER) {
      if (shed.has(id)) $("more-menu").append($(id));
      else barHomes.get(id).after($(id));
    }
    for (const name of BAR_SHEDDING.flat()) if (name.startsWith(".")) bar.classList.toggle(name.slice(1), shed.has(name));
    $("more").hidden = steps === 0;
  };
  let steps = 0;
  for (placeShed(0); steps < BAR_SHEDDING.length && !barFits();) placeShed(++steps);
  if (steps === 0) showMoreMenu(false);
}

// What changes the bar's set of items: arranged again when it does.
let barShape = "";
function barShapeChanged() {
  const shape = ["replay", "systems", "handover", "record", "recording", "windows"]
    .map((id) => id === "windows" ? $(id).childElementCount : $(id).hidden).join();
  if (shape === barShape) return;
  barShape = shape;
  arrangeBar();
  fit();
}
window.addEventListener("resize", () => {
  arrangeBar();
  fit();  // the stage below the bar, as tall as the bar leaves it
});

// Recording the flight, where the server records (its status has a
// "recording" field): the button starts and stops it; while it runs the bar
// shows the file's name and the recorded length. A replay's bar is one line
// that the timeline needs: there the button is its mark alone and, while
// recording, the recorded length, short (m:ss under an hour); the file's name
// is in its tooltip.
$("record").addEventListener("click", () => control({record: !lastStatus.recording}));

function onRecording(status) {
  const recording = status.recording || null;
  const compact = (status.source || {}).kind === "replay";
  const button = $("record");
  button.hidden = !("recording" in status);
  button.classList.toggle("on", !!recording);
  button.textContent = recording ? (compact ? clock(recording.seconds, true) : "Stop") : (compact ? "" : "Rec");
  button.setAttribute("aria-label", recording ? "Stop recording" : "Record the flight");
  button.title = recording ? "Recording into " + recording.file + " on the server: click to stop"
                           : "Record the flight into a file on the server";
  const readout = !!recording && !compact;
  if ($("recording").hidden === readout) {
    $("recording").hidden = !readout;
    fit();  // the bar may take another line: the panel fits again below it
  }
  if (recording) {
    $("recording-file").textContent = recording.file;
    $("recording").title = "Recording into " + recording.file + " on the server";
    $("recording-length").textContent = clock(recording.seconds);
  }
}

// The source's own controls: a recording changes speed, is scrubbed along its
// timeline (the time under the pointer shown while hovering) or sent to a
// typed time; its pause is the bar's one Pause, which the server passes to the
// recording. A live link that has gone quiet shows a banner.
function sourceCommand(command, value) {
  control({source: value === undefined ? {command} : {command, value}});
}
let scrubbing = false, scrubPending = false;
let replaying = null;  // the recording's last status while one plays
$("speed").addEventListener("change", () => sourceCommand("speed", Number($("speed").value)));
$("timeline").addEventListener("input", () => {
  scrubbing = true;
  showPlayed();
  if (!scrubPending) {
    scrubPending = true;
    // Once the drag has ended, its change event has sent the final place, and a
    // status may since have moved the slider back to the old time: send nothing.
    setTimeout(() => { scrubPending = false; if (scrubbing) sourceCommand("seek", Number($("timeline").value)); }, 100);
  }
});
$("timeline").addEventListener("change", () => {
  scrubbing = false;
  sourceCommand("seek", Number($("timeline").value));
});

// The timeline's time at a pointer's x: the thumb (12 px, app.css) centres
// on a value, so the values run from 6 px in to 6 px before the end.
const THUMB = 12;
function timelineTimeAt(clientX) {
  const r = $("timeline").getBoundingClientRect();
  const share = (clientX - r.left - THUMB / 2) / Math.max(1, r.width - THUMB);
  return Math.min(1, Math.max(0, share)) * Number($("timeline").max);
}
$("timeline").addEventListener("pointermove", (event) => {
  if (!replaying) return;
  const t = timelineTimeAt(event.clientX);
  const tip = $("timeline-tip");
  const at = recordingClock(t);
  tip.textContent = (at === null ? "" : at + " · ") + clock(t);
  tip.style.left = (event.clientX - $("timeline-box").getBoundingClientRect().left) + "px";
  tip.hidden = false;
});
$("timeline").addEventListener("pointerleave", () => { $("timeline-tip").hidden = true; });

// The played share of the timeline in the track's colour.
function showPlayed() {
  const t = $("timeline"), share = 100 * Number(t.value) / Math.max(1e-9, Number(t.max));
  t.style.background = `linear-gradient(to right, #3f8a4c ${share}%, #3a424d ${share}%)`;
}

// The recording's clock at t seconds from its start ("HH:MM:SS"), from the
// stretches of its clock; null for a recording without one.
function recordingClock(t) {
  const segments = (replaying && replaying.clock_segments) || [];
  if (!segments.length) return null;
  let segment = segments[0];
  for (const s of segments) if (s[0] <= t) segment = s;
  return clock(Math.floor(segment[2] + (t - segment[0])) % 86400);
}

// A typed time to seconds from the start: "13:05:00" on the recording's clock
// (its latest stretch that shows it, on the first day or the next, as
// `corvane script`'s seek reads it) or seconds ("75.5"). Throws the message to
// show when the text is neither or lies outside the recording.
function typedTime(text) {
  const duration = Number(replaying.duration) || 0;
  const quoted = `"${text}"`;
  const time = /^(\d{1,2}):(\d{2}):(\d{2})$/.exec(text);
  if (time) {
    const [hours, minutes, seconds] = time.slice(1).map(Number);
    if (hours > 23 || minutes > 59 || seconds > 59) throw `${quoted} is not a time of day HH:MM:SS`;
    const segments = replaying.clock_segments || [];
    if (!segments.length) throw `This recording has no clock: type seconds from its start instead of ${quoted}`;
    const wanted = hours * 3600 + minutes * 60 + seconds;
    for (const [start, end, at] of segments.slice().reverse())
      for (const dayShift of [0, 86400]) {
        const offset = wanted + dayShift - at;
        if (offset >= 0 && offset <= end - start) return start + offset;
      }
    const last = segments[segments.length - 1];
    throw `${quoted} is outside the recording (${clock(segments[0][2] % 86400)} to ` +
      `${clock((last[2] + last[1] - last[0]) % 86400)})`;
  }
  if (!/^\d+(\.\d+)?$/.test(text)) throw `${quoted} is neither seconds from the start nor a time of day HH:MM:SS`;
  const seconds = Number(text);
  if (seconds > duration) throw `${quoted} is outside the recording (0 to ${duration.toFixed(2)} s)`;
  return seconds;
}
$("go-to").addEventListener("keydown", (event) => {
  if (event.key !== "Enter" || !replaying) return;
  const field = $("go-to"), text = field.value.trim();
  if (!text) return;
  try {
    sourceCommand("seek", typedTime(text));
    field.classList.remove("bad");
    hideNotice();
  } catch (message) {
    field.classList.add("bad");
    showNotice(String(message));
  }
});
$("go-to").addEventListener("input", () => $("go-to").classList.remove("bad"));

// A message from the server or the bar (a recording that cannot answer a
// click, a time it does not hold), shown for a few seconds.
let noticeTimer = 0;
function showNotice(text) {
  $("notice").textContent = text;
  $("notice").hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(hideNotice, 5000);
}
function hideNotice() { $("notice").hidden = true; }

function onSource(source, status) {
  const replay = source.kind === "replay";
  $("replay").hidden = !replay;
  $("bar").classList.toggle("replaying", replay);
  replaying = replay ? source : null;
  if (replay) {
    $("rec-name").textContent = status.scenario || "";
    $("rec-name").title = "The recording: " + (status.scenario || "");
    if (document.activeElement !== $("speed")) $("speed").value = String(source.speed);
    const duration = Number(source.duration) || 0;
    $("timeline").max = String(duration > 0 ? duration : 1);
    if (!scrubbing) $("timeline").value = String(Number(source.time) || 0);
    showPlayed();
    $("rec-clock").textContent = source.clock || "--:--:--";
    $("rec-time").textContent = clock(source.time) + " / " + clock(duration);
  }
  if ($("stale").hidden === !!source.stale) {
    $("stale").hidden = !source.stale;
    fit();  // the banner takes height from the stage: the panel fits again below it
  }
  if (source.stale) $("stale-age").textContent = "(" + (Number(source.age) || 0).toFixed(0) + " s)";
}

// Whole seconds as "HH:MM:SS"; short, without the hours' leading zeros
// ("2:05" under an hour, "1:02:05" beyond).
function clock(seconds, short = false) {
  const s = Math.max(0, Math.floor(seconds || 0));
  const parts = [Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60];
  if (short && !parts[0]) parts.shift();
  return parts.map((n, i) => short && i === 0 ? String(n) : String(n).padStart(2, "0")).join(":");
}

function onStatus(status) {
  lastStatus = status;
  $("simtime").textContent = clock(status.simulated_time);
  $("fps").textContent = status.fps !== undefined ? Number(status.fps).toFixed(0) : "--";
  $("viewers").textContent = String(status.viewers ?? "-");
  $("lighting").textContent = status.lighting === "night" ? "Day" : "Night";
  const replay = (status.source || {}).kind === "replay";
  $("pause").textContent = !status.paused ? "Pause" : replay ? "Play" : "Resume";
  $("pause").title = replay ? "Play or pause the recording" : "Pause or resume the simulation";
  $("pause").classList.toggle("on", !!status.paused);
  onScenarios(status);
  onSystems(status.source || {});
  onBrightness(status);
  onSource(status.source || {}, status);
  onRecording(status);
  if (status.error) $("link").title = status.error;
  barShapeChanged();
}

function onHello(hello) {
  panelWidth = hello.width;
  panelHeight = hello.height;
  document.title = hello.title + " — Corvane panel";
  $("title").textContent = hello.title;
  // A link to each other window, by its title (its number where it has none).
  const titles = hello.titles || [];
  const links = [];
  for (let i = 0; i < hello.windows; ++i) {
    if (i === windowIndex) continue;
    const link = document.createElement("a");
    link.href = i === 0 ? "/" : "/window/" + i;
    link.textContent = titles[i] || "window " + i;
    links.push(link);
  }
  $("windows").replaceChildren(...links);
  barShapeChanged();
  stream.sequence = 0;
  incoming.length = 0;  // a new connection starts with a full state
  loadDescription(hello.panel);
  loadSounds(hello.sounds);
  fit();
}

// ---- sounds ----------------------------------------------------------------------
// The host decides which of the cockpit's sounds starts when; the server
// sends each frame's as one message {"type": "sounds", "sounds": [{"name",
// "start"}]}, and the page plays them at once, and nothing else. The files
// (/sounds/NAME.wav, the names in the hello) are fetched and decoded once.
//   - Off at the start where the browser lets no page play before the user
//     does something on it (its audio context starts "suspended"): the first
//     click, tap or key anywhere on the page then turns the sound on, unless
//     the user muted it with the button. Where the browser lets the page
//     play, the sound is on from the start.
//   - Muting with the button is kept in the browser, per window: a screen of
//     a home cockpit muted once stays muted until its button turns it on.
//   - A call-out cuts short the one still being said (a fast replay passes
//     the heights quickly); the tones sound over each other and the voice.
//   - A sound that comes while muted is not played later.
// For tests, window.corvaneSounds.log holds the last 200 sounds told:
// {name, start (the host's clock), at (the page's performance.now(), ms),
// played (false: muted or not loaded)}.
const TONES = new Set(["warning_chime", "caution_tone", "autopilot_disconnect"]);
// The browser's storage may be refused (site data blocked): the page then
// works on, the choice not remembered.
const MUTED_KEY = "corvane-muted-" + windowIndex;
function storedMuted() {
  try { return localStorage.getItem(MUTED_KEY); } catch (error) { return null; }
}
function storeMuted(value) {
  try { localStorage.setItem(MUTED_KEY, value); } catch (error) { /* not remembered */ }
}
const sounds = {
  context: null, buffers: new Map(), voice: null, log: [],
  chosen: storedMuted(),  // "1" muted, "0" on, null: not chosen
  muted: true,
};
window.corvaneSounds = sounds;

function showMuted() {
  const text = sounds.muted
    ? "Sound off: click to turn the cockpit's sounds on" +
      (sounds.chosen !== "1" ? " (or click anywhere: the browser waits for a first click or key)" : "")
    : "Sound on: click to mute the cockpit's sounds";
  $("mute").classList.toggle("muted", sounds.muted);
  $("mute").title = text;
  $("mute").setAttribute("aria-label", text);
}

function setMuted(muted) {
  sounds.muted = muted;
  if (!muted && sounds.context && sounds.context.state !== "running") sounds.context.resume();
  showMuted();
}

function loadSounds(names) {
  if (!window.AudioContext) return;
  if (!sounds.context) {
    sounds.context = new AudioContext();
    setMuted(sounds.chosen === "1" || sounds.context.state !== "running");
  }
  for (const name of names || []) {
    if (sounds.buffers.has(name)) continue;
    sounds.buffers.set(name, null);  // asked for
    fetch(`/sounds/${encodeURIComponent(name)}.wav`)
      .then((answer) => { if (!answer.ok) throw new Error(`${answer.status}`); return answer.arrayBuffer(); })
      .then((bytes) => sounds.context.decodeAudioData(bytes))
      .then((buffer) => sounds.buffers.set(name, buffer))
      .catch((error) => { sounds.buffers.delete(name); console.warn(`sound ${name}:`, error.message || error); });
  }
}

function play(name) {
  const buffer = sounds.buffers.get(name);
  if (sounds.muted || !buffer) return false;
  const source = sounds.context.createBufferSource();
  source.buffer = buffer;
  source.connect(sounds.context.destination);
  if (!TONES.has(name)) {
    if (sounds.voice) sounds.voice.stop();
    sounds.voice = source;
    source.onended = () => { if (sounds.voice === source) sounds.voice = null; };
  }
  source.start();
  return true;
}

function onSounds(message) {
  for (const {name, start} of message.sounds || []) {
    sounds.log.push({name, start, at: performance.now(), played: play(name)});
    if (sounds.log.length > 200) sounds.log.shift();
  }
}

$("mute").addEventListener("click", () => {
  sounds.chosen = sounds.muted ? "0" : "1";
  storeMuted(sounds.chosen);
  setMuted(sounds.chosen === "1");
});
// The first gesture on the page: the browser now lets it play.
function firstGesture(event) {
  if (event.target.closest && event.target.closest("#mute")) return;  // the button decides itself
  window.removeEventListener("pointerdown", firstGesture, true);
  window.removeEventListener("keydown", firstGesture, true);
  if (sounds.chosen !== "1" && sounds.context) setMuted(false);
}
window.addEventListener("pointerdown", firstGesture, true);
window.addEventListener("keydown", firstGesture, true);
showMuted();

// ---- the socket ------------------------------------------------------------------
// The JSON messages by their "type"; the binary ones are element states.
const ON_MESSAGE = {
  hello: onHello,
  status: onStatus,
  hover: onHover,
  notice: (message) => showNotice(message.text),
  sounds: onSounds,
  error: (message) => console.warn("server:", message.message),
};
function connect() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  socket = new WebSocket(`${scheme}//${location.host}/ws?window=${windowIndex}`);
  socket.binaryType = "arraybuffer";
  socket.onopen = () => { $("link").textContent = "live"; $("link").className = "up"; };
  socket.onmessage = (event) => {
    if (typeof event.data !== "string") {
      incoming.push(event.data);
      ++stats.messages;
      scheduleDraw();
      return;
    }
    const message = JSON.parse(event.data);
    if (Object.hasOwn(ON_MESSAGE, message.type)) ON_MESSAGE[message.type](message);
  };
  socket.onclose = () => {
    $("link").textContent = "reconnecting"; $("link").className = "down";
    stopRepeat(); held = null;
    setTimeout(connect, 1000);
  };
}
connect();
