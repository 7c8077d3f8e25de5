// The live panel page: one WebSocket carries frames (binary) and messages (JSON).
// Sections: state and layout; frames; pointer input; hover; keys; the bar; the socket.
"use strict";

// ---- state and layout ----------------------------------------------------------
const match = /^\/window\/(\d+)$/.exec(location.pathname);
const windowIndex = match ? Number(match[1]) : 0;
const canvas = document.getElementById("panel");
const context = canvas.getContext("2d");
const tooltip = document.getElementById("tooltip");
const $ = (id) => document.getElementById(id);
let socket = null;
let panelWidth = 0, panelHeight = 0;  // panel pixels
let frameScale = 1;                   // frame pixels per panel pixel
let askedScale = 0;
let lastStatus = {};

function fit() {
  if (!panelWidth) return;
  const stage = $("stage").getBoundingClientRect();
  const cssScale = Math.min(stage.width / panelWidth, stage.height / panelHeight);
  canvas.style.width = Math.floor(panelWidth * cssScale) + "px";
  canvas.style.height = Math.floor(panelHeight * cssScale) + "px";
  // Frames drawn at the screen's own pixel density, in quarter steps.
  const wanted = Math.min(4, Math.max(0.25, Math.round(cssScale * (window.devicePixelRatio || 1) * 4) / 4));
  if (wanted !== askedScale && socket && socket.readyState === WebSocket.OPEN) {
    askedScale = wanted;
    send({type: "control", command: {scale: wanted}});
  }
}
window.addEventListener("resize", fit);

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

// ---- frames --------------------------------------------------------------------
// Frames are drawn strictly in order; each waits for the one before.
let drawing = Promise.resolve();
let framesSeen = 0;

function onFrame(buffer) {
  const view = new DataView(buffer);
  const kind = view.getUint8(0);
  const scale = view.getUint16(2, true) / 100;
  const sequence = view.getUint32(4, true);
  const width = view.getUint16(8, true), height = view.getUint16(10, true);
  const count = view.getUint16(12, true);
  const pieces = [];
  let offset = 14;
  for (let i = 0; i < count; ++i) {
    const x = view.getUint16(offset, true), y = view.getUint16(offset + 2, true);
    const length = view.getUint32(offset + 8, true);
    pieces.push({x, y, blob: new Blob([new Uint8Array(buffer, offset + 12, length)], {type: "image/png"})});
    offset += 12 + length;
  }
  drawing = drawing.then(async () => {
    const bitmaps = await Promise.all(pieces.map((p) => createImageBitmap(p.blob)));
    if (kind === 2 && (canvas.width !== width || canvas.height !== height)) {
      canvas.width = width;
      canvas.height = height;
    }
    frameScale = scale || 1;
    pieces.forEach((p, i) => { context.clearRect(p.x, p.y, bitmaps[i].width, bitmaps[i].height); context.drawImage(bitmaps[i], p.x, p.y); bitmaps[i].close(); });
    canvas.dataset.sequence = String(sequence);
    ++framesSeen;
  }).catch((error) => console.error("frame", error));
}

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
    requestAnimationFrame(() => { hoverSent = false; send({type: "hover", x: hoverAt.x, y: hoverAt.y}); });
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
  if (!FLYING_KEYS.has(event.code) || event.target.tagName === "SELECT") return;
  event.preventDefault();
  if (event.repeat) return;
  send({type: "key", code: event.code, down});
}
window.addEventListener("keydown", (event) => key(event, true));
window.addEventListener("keyup", (event) => key(event, false));

// ---- the bar ---------------------------------------------------------------------
$("lighting").addEventListener("click", () =>
  send({type: "control", command: {lighting: lastStatus.lighting === "night" ? "day" : "night"}}));
$("pause").addEventListener("click", () => send({type: "control", command: {pause: !lastStatus.paused}}));
$("restart").addEventListener("click", () =>
  send({type: "control", command: {scenario: $("scenario").value, restart: true}}));
$("keys-button").addEventListener("click", () => {
  $("keys").hidden = !$("keys").hidden;
  $("keys-button").setAttribute("aria-expanded", String(!$("keys").hidden));
});

// Recording the flight, where the server records (its status has a
// "recording" field): the button starts and stops it; while it runs the bar
// shows the file's name and the recorded length.
$("record").addEventListener("click", () => send({type: "control", command: {record: !lastStatus.recording}}));

function onRecording(status) {
  const recording = status.recording || null;
  $("record").hidden = !("recording" in status);
  $("record").textContent = recording ? "Stop" : "Rec";
  $("record").classList.toggle("on", !!recording);
  if ($("recording").hidden === !!recording) {
    $("recording").hidden = !recording;
    fit();  // the bar may take another line: the panel fits again below it
  }
  if (recording) {
    $("recording-file").textContent = recording.file;
    $("recording").title = "Recording into " + recording.file + " on the server";
    $("recording-length").textContent = clock(recording.seconds);
  }
}

// The source's own controls: a recording plays, pauses, changes speed and is
// scrubbed along its timeline; a live link that has gone quiet shows a banner.
function sourceCommand(command, value) {
  send({type: "control", command: {source: value === undefined ? {command} : {command, value}}});
}
let scrubbing = false, scrubPending = false;
$("play").addEventListener("click", () =>
  sourceCommand((lastStatus.source || {}).playing ? "pause" : "play"));
$("speed").addEventListener("change", () => sourceCommand("speed", Number($("speed").value)));
$("timeline").addEventListener("input", () => {
  scrubbing = true;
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

function onSource(source) {
  const replay = source.kind === "replay";
  $("replay").hidden = !replay;
  if (replay) {
    $("play").textContent = source.playing ? "Pause" : "Play";
    $("play").classList.toggle("on", !!source.playing);
    if (document.activeElement !== $("speed")) $("speed").value = String(source.speed);
    const duration = Number(source.duration) || 0;
    $("timeline").max = String(duration > 0 ? duration : 1);
    if (!scrubbing) $("timeline").value = String(Number(source.time) || 0);
    $("rec-clock").textContent = source.clock || "--:--:--";
    $("rec-time").textContent = clock(source.time) + " / " + clock(duration);
  }
  if ($("stale").hidden === !!source.stale) {
    $("stale").hidden = !source.stale;
    fit();  // the banner takes height from the stage: the panel fits again below it
  }
  if (source.stale) $("stale-age").textContent = "(" + (Number(source.age) || 0).toFixed(0) + " s)";
}

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds || 0));
  const two = (n) => String(n).padStart(2, "0");
  return two(Math.floor(s / 3600)) + ":" + two(Math.floor(s / 60) % 60) + ":" + two(s % 60);
}

function onStatus(status) {
  lastStatus = status;
  $("simtime").textContent = clock(status.simulated_time);
  $("fps").textContent = status.fps !== undefined ? Number(status.fps).toFixed(0) : "--";
  $("viewers").textContent = String(status.viewers ?? "-");
  $("lighting").textContent = status.lighting === "night" ? "Day" : "Night";
  $("pause").textContent = status.paused ? "Resume" : "Pause";
  $("pause").classList.toggle("on", !!status.paused);
  const chooser = $("scenario");
  const names = status.scenarios || [];
  if (chooser.options.length !== names.length) {
    chooser.replaceChildren(...names.map((n) => new Option(n, n)));
  }
  if (status.scenario && document.activeElement !== chooser) chooser.value = status.scenario;
  onSource(status.source || {});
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
  askedScale = 0;
  fit();
}

// ---- the socket ------------------------------------------------------------------
function connect() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  socket = new WebSocket(`${scheme}//${location.host}/ws?window=${windowIndex}`);
  socket.binaryType = "arraybuffer";
  socket.onopen = () => { $("link").textContent = "live"; $("link").className = "up"; };
  socket.onmessage = (event) => {
    if (typeof event.data !== "string") return onFrame(event.data);
    const message = JSON.parse(event.data);
    if (message.type === "hello") onHello(message);
    else if (message.type === "status") onStatus(message);
    else if (message.type === "hover") onHover(message);
    else if (message.type === "error") console.warn("server:", message.message);
  };
  socket.onclose = () => {
    $("link").textContent = "reconnecting"; $("link").className = "down";
    stopRepeat(); held = null;
    setTimeout(connect, 1000);
  };
}
connect();
