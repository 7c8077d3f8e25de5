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
window.addEventListener("resize", fit);
if (window.matchMedia) {
  // A change of density (the window moved to another screen, a zoom) fits anew.
  const watchDensity = () => window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
    .addEventListener("change", () => { fit(); watchDensity(); }, {once: true});
  watchDensity();
}

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}
// A control command: {lighting}, {pause}, {scenario, restart}, {record}, {source}.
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
          color: e.color && colour(e.color, 1), dimColor: e.color && colour(e.color, 1 - description.rules.night_dimming),
          font: module.texts[e.i], face: e.kind === "string" ? description.text.faces[e.font] : null,
        })),
        bitmaps, windowPaths, dimmed: {picture: new Map(), frame: new Map()},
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
// At night a static image, and an element that is not lit, is dimmed: drawn
// through copies of its bitmaps darkened by the host's share, or in a darkened
// colour (the host darkens the element's group, which comes to the same).

function picture(module, id, dim) {
  const bitmap = module.bitmaps.picture.get(id);
  return bitmap && dim ? dimmed(module, "picture", id, bitmap) : bitmap;
}

function dimmed(module, role, id, bitmap) {
  let copy = module.dimmed[role].get(id);
  if (!copy) {
    copy = new OffscreenCanvas(bitmap.width, bitmap.height);
    const g = copy.getContext("2d");
    g.drawImage(bitmap, 0, 0);
    g.globalCompositeOperation = "source-atop";
    g.fillStyle = `rgba(0, 0, 0, ${panel.rules.night_dimming})`;
    g.fillRect(0, 0, bitmap.width, bitmap.height);
    module.dimmed[role].set(id, copy);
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
  if (frame) drawPrepared(g, dim ? dimmed(module, "frame", element.resource + 1, frame) : frame, 0, 0);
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
  const colour = dim ? element.dimColor : element.color;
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
    // At night the window's background dims with the panel (host::background_colour).
    const lit = stream.night ? 1 - panel.rules.night_dimming : 1;
    const [r, gr, b] = background.map((c) => Math.round(c * lit));
    g.fillStyle = `rgb(${r}, ${gr}, ${b})`;
    g.fillRect(...area);
  } else {
    g.clearRect(...area);
  }
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = "low";  // bilinear, as the host's filter
  const night = stream.night;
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
      const dim = night && (element.kind === KIND.static || !(state.flags[e] & LIT));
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
// repeats (knobs and trim switches step on), and movement is sent as drags
// (levers follow it); lifting sends a release.
const REPEAT_DELAY = 400, REPEAT_PERIOD = 100;
let held = null;  // {x, y, timer}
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
  canvas.focus();
  canvas.setPointerCapture(event.pointerId);
  const p = panelPoint(event);
  stopRepeat();
  held = {x: p.x, y: p.y, timer: 0};
  mouse("press", p);
  const repeat = () => { if (held) { mouse("repeat", held); held.timer = setTimeout(repeat, REPEAT_PERIOD); } };
  held.timer = setTimeout(repeat, REPEAT_DELAY);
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
  if (answer.tooltip && hoverClient && !held) {
    tooltip.textContent = answer.tooltip;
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
const FLYING_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "PageUp", "PageDown", "Home", "End",
  "KeyG", "BracketLeft", "BracketRight", "KeyZ"]);
function key(event, down) {
  // Keys typed into the bar's fields and choosers are theirs.
  if (!FLYING_KEYS.has(event.code) || event.target.tagName === "SELECT" || event.target.tagName === "INPUT") return;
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
$("restart").addEventListener("click", () => control({scenario: $("scenario").value, restart: true}));
$("keys-button").addEventListener("click", () => {
  $("keys").hidden = !$("keys").hidden;
  $("keys-button").setAttribute("aria-expanded", String(!$("keys").hidden));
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
  const chooser = $("scenario");
  const names = status.scenarios || [];
  if (chooser.options.length !== names.length) {
    chooser.replaceChildren(...names.map((n) => new Option(n, n)));
  }
  if (status.scenario && document.activeElement !== chooser) chooser.value = status.scenario;
  onSource(status.source || {}, status);
  onRecording(status);
  if (status.error) $("link").title = status.error;
}

function onHello(hello) {
  panelWidth = hello.width;
  panelHeight = hello.height;
  document.title = "Corvane panel — " + hello.title;
  $("title").textContent = hello.title;
  const links = [];
  for (let i = 0; i < hello.windows; ++i)
    if (i !== windowIndex) links.push(`<a href="${i === 0 ? "/" : "/window/" + i}">window ${i}</a>`);
  $("windows").innerHTML = links.join("");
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
const sounds = {
  context: null, buffers: new Map(), voice: null, log: [],
  chosen: localStorage.getItem("corvane-muted-" + windowIndex),  // "1" muted, "0" on, null: not chosen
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
  localStorage.setItem("corvane-muted-" + windowIndex, sounds.chosen);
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
