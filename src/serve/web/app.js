// The home server's page: one file, no framework. Every text from outside (addresses, titles,
// errors) goes into the page as text, never as markup.
"use strict";

const GERMAN = {
  "Orvella Media Toolkit": "Orvella Media Toolkit",
  "Sign in": "Anmelden",
  "Sign out": "Abmelden",
  "signin_help": "Das Token des Dienstes gibt dieser Befehl aus: orvella-media-toolkit --serve --show-token",
  "Token": "Token",
  "The token is not right.": "Das Token stimmt nicht.",
  "Queue": "Warteschlange",
  "History": "Verlauf",
  "Subscriptions": "Abos",
  "Web addresses, one per line": "Webadressen, eine pro Zeile",
  "Preset (optional)": "Voreinstellung (optional)",
  "Add and download": "Hinzufügen und herunterladen",
  "add_confirm": "Eine Adresse vom Lesezeichen: „Hinzufügen und herunterladen“ nimmt sie in die Warteschlange.",
  "Start": "Starten",
  "Cancel": "Abbrechen",
  "Remove": "Entfernen",
  "Retry": "Erneut versuchen",
  "Play": "Abspielen",
  "Save": "Speichern",
  "The queue is empty.": "Die Warteschlange ist leer.",
  "Search the history": "Verlauf durchsuchen",
  "All types": "Alle Arten",
  "Video": "Video",
  "Audio": "Audio",
  "Playlist": "Playlist",
  "No records.": "Keine Einträge.",
  "Channel or playlist": "Kanal oder Playlist",
  "On adding, download the latest:": "Beim Hinzufügen die neuesten laden:",
  "Add": "Hinzufügen",
  "Check now": "Jetzt prüfen",
  "never": "nie",
  "Last check:": "Letzte Prüfung:",
  "new": "neu",
  "Listing…": "Wird aufgelistet…",
  "Bookmarklet:": "Lesezeichen:",
  "Send to Orvella": "An Orvella senden",
  "bookmarklet_help": "(in die Lesezeichenleiste ziehen; auf jeder Seite öffnet es diese Seite mit der Adresse)",
  "live": "live",
  "offline": "getrennt",
  "waiting": "Wartet",
  "inspecting": "Wird geprüft…",
  "downloading": "Lädt",
  "post-processing": "Nachbearbeitung…",
  "done": "Fertig",
  "skipped": "Übersprungen: schon im Archiv",
  "failed": "Fehlgeschlagen",
  "cancelled": "Abgebrochen",
  "interrupted": "Unterbrochen — Starten setzt fort",
  "paused": "Von der Seite pausiert",
  "completed": "fertig",
  "Hint:": "Tipp:",
  "Podcast feed": "Podcast-Feed",
  "podcast_help": "Die geladenen Folgen als Podcast-Feed anbieten (eine Adresse mit eigenem Geheimnis für eine Podcast-App)",
  "Feed address:": "Feed-Adresse:",
  "Turn the feed on": "Feed einschalten",
  "Turn the feed off": "Feed ausschalten",
};
const ENGLISH_STATES = {
  "waiting": "Waiting", "inspecting": "Inspecting…", "downloading": "Downloading",
  "post-processing": "Post-processing…", "done": "Done", "skipped": "Skipped: already in the archive",
  "failed": "Failed", "cancelled": "Cancelled", "interrupted": "Interrupted — Start resumes it",
  "paused": "Paused by the site", "completed": "completed",
  "signin_help": "The service's token is printed by: orvella-media-toolkit --serve --show-token",
  "add_confirm": "An address from the bookmarklet: press Add and download to queue it.",
  "bookmarklet_help": "(drag it to the bookmarks bar; on any page it opens this page with the address filled in)",
  "live": "live", "offline": "offline",
  "podcast_help": "Offer the downloaded episodes as a podcast feed (an address with a secret of its own, for a podcast app)",
};

const german = (navigator.languages || [navigator.language || ""]).some(l => String(l).toLowerCase().startsWith("de"));
function t(key) {
  if (german && key in GERMAN) return GERMAN[key];
  return ENGLISH_STATES[key] || key;
}

const $ = id => document.getElementById(id);
const items = new Map(); // queue items by id, in the order of the queue
let events = null;

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props || {})) {
    if (k === "text") node.textContent = v;
    else if (k === "dataset") Object.assign(node.dataset, v);
    else if (k.startsWith("on")) node.addEventListener(k.slice(2), v);
    else node.setAttribute(k, v);
  }
  for (const c of children) if (c) node.append(c);
  return node;
}

async function api(method, path, body) {
  const init = { method, credentials: "same-origin", headers: { "X-Orvella-Request": "1" } };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  let data = {};
  try { data = await response.json(); } catch (e) { data = {}; }
  if (response.status === 401 && path !== "/api/session") showSignIn();
  if (!response.ok) throw new Error(data.error || response.statusText);
  return data;
}

function translatePage() {
  document.documentElement.lang = german ? "de" : "en";
  for (const node of document.querySelectorAll("[data-t]")) node.textContent = t(node.dataset.t);
  for (const node of document.querySelectorAll("[data-tp]")) node.placeholder = t(node.dataset.tp);
}

// ---- sign in ----

function showSignIn() {
  if (events) { events.close(); events = null; }
  $("app_view").hidden = true;
  $("signout_btn").hidden = true;
  $("signin_view").hidden = false;
  $("token_input").focus();
}

async function signIn(event) {
  event.preventDefault();
  $("signin_error").textContent = "";
  try {
    await api("POST", "/api/session", { token: $("token_input").value.trim() });
    $("token_input").value = "";
    await showApp();
  } catch (e) {
    $("signin_error").textContent = t("The token is not right.");
  }
}

async function showApp() {
  const data = await api("GET", "/api/queue");
  $("signin_view").hidden = true;
  $("app_view").hidden = false;
  $("signout_btn").hidden = false;
  fillQueue(data.items);
  connectEvents();
  loadHistory();
  loadSubscriptions();
}

// ---- queue ----

function stateText(item) {
  return t(item.state);
}

function itemRow(item) {
  const li = el("li", { id: "item-" + item.id, dataset: { state: item.state, id: item.id } });
  const top = el("div", { class: "top" },
    el("span", { class: "title", text: item.title || item.url }),
    el("span", { class: "badge state", text: stateText(item) }));
  li.append(top);
  if (item.title) li.append(el("div", { class: "addr", text: item.url }));
  if (item.source) li.append(el("div", { class: "addr", text: item.source }));
  if (item.state === "downloading" || item.state === "post-processing")
    li.append(el("progress", { max: "100", value: String(item.progress || 0) }));
  if (item.line && item.state !== "waiting") li.append(el("div", { class: "detail", text: item.line }));
  if (item.hint && !(item.line || "").includes(item.hint))
    li.append(el("div", { class: "hint", text: t("Hint:") + " " + item.hint }));
  const buttons = el("div", { class: "buttons" });
  if (["failed", "cancelled", "interrupted"].includes(item.state))
    buttons.append(el("button", { type: "button", class: "retry", text: t("Retry"),
      onclick: () => api("POST", "/api/queue/" + item.id + "/retry").catch(showAddError) }));
  buttons.append(el("button", { type: "button", class: "remove", text: t("Remove"),
    onclick: () => api("DELETE", "/api/queue/" + item.id).catch(showAddError) }));
  li.append(buttons);
  return li;
}

function fillQueue(list) {
  items.clear();
  for (const item of list) items.set(item.id, item);
  renderQueue();
}

function renderQueue() {
  const ul = $("queue_list");
  ul.replaceChildren(...[...items.values()].map(itemRow));
  $("queue_empty").hidden = items.size > 0;
}

function updateItem(item) {
  items.set(item.id, item);
  const old = $("item-" + item.id);
  if (old) old.replaceWith(itemRow(item));
  else renderQueue();
  $("queue_empty").hidden = items.size > 0;
}

function showAddError(e) {
  $("add_error").textContent = e.message;
}

async function addAddresses(event) {
  event.preventDefault();
  $("add_error").textContent = "";
  const urls = $("add_input").value.split(/\s+/).map(s => s.trim()).filter(Boolean);
  if (!urls.length) return;
  const body = { urls };
  const preset = $("preset_input").value.trim();
  if (preset) body.preset = preset;
  try {
    await api("POST", "/api/queue", body);
    $("add_input").value = "";
    $("add_confirm").hidden = true;
  } catch (e) {
    showAddError(e);
  }
}

// ---- events ----

function connectEvents() {
  if (events) events.close();
  events = new EventSource("/api/events");
  events.addEventListener("open", () => { $("live_state").textContent = t("live"); });
  events.addEventListener("error", () => { $("live_state").textContent = t("offline"); });
  events.addEventListener("queue", e => fillQueue(JSON.parse(e.data).items));
  events.addEventListener("item", e => updateItem(JSON.parse(e.data)));
  events.addEventListener("removed", e => {
    const id = JSON.parse(e.data).id;
    items.delete(id);
    const row = $("item-" + id);
    if (row) row.remove();
    $("queue_empty").hidden = items.size > 0;
  });
  events.addEventListener("history", () => loadHistory());
  events.addEventListener("subscriptions", () => loadSubscriptions());
}

// ---- history ----

let historyTimer = 0;
async function loadHistory() {
  const q = encodeURIComponent($("history_search").value.trim());
  const type = encodeURIComponent($("history_type").value);
  let data;
  try { data = await api("GET", "/api/history?q=" + q + "&type=" + type); } catch (e) { return; }
  const ul = $("history_list");
  ul.replaceChildren(...data.records.map(r => {
    const li = el("li", { dataset: { status: r.status || "", id: r.id } });
    const when = r.timestamp ? new Date(r.timestamp * 1000).toLocaleString() : "";
    li.append(el("div", { class: "top" },
      el("span", { class: "title", text: r.title || r.filename || r.url }),
      el("span", { class: "badge", text: t(r.status || "") })));
    li.append(el("div", { class: "addr", text: r.url }));
    li.append(el("div", { class: "detail", text: [when, r.type, r.container].filter(Boolean).join(" · ") }));
    if (r.error) li.append(el("div", { class: "hint", text: r.error }));
    if (r.file) {
      const href = "/api/files/" + encodeURIComponent(r.id);
      li.append(el("div", { class: "buttons" },
        el("a", { class: "file-link play", href, target: "_blank", rel: "noopener", text: t("Play") }),
        el("a", { class: "file-link save", href: href + "?download=1", text: t("Save") })));
    }
    return li;
  }));
  $("history_empty").hidden = data.records.length > 0;
}

// ---- subscriptions ----

async function loadSubscriptions() {
  let data;
  try { data = await api("GET", "/api/subscriptions"); } catch (e) { return; }
  $("sub_list").replaceChildren(...data.subscriptions.map(s => {
    const li = el("li", { dataset: { id: s.id } });
    li.append(el("div", { class: "top" },
      el("span", { class: "title", text: s.title }),
      el("span", { class: "badge", text: s.new + " " + t("new") })));
    li.append(el("div", { class: "addr", text: s.url }));
    const checked = s.last_checked ? new Date(s.last_checked).toLocaleString() : t("never");
    li.append(el("div", { class: "detail", text: t("Last check:") + " " + checked }));
    if (s.last_error) li.append(el("div", { class: "hint", text: s.last_error + (s.hint ? " — " + s.hint : "") }));
    if (s.podcast && s.feed) {
      // The whole address, for a podcast app; its secret opens this feed and nothing else.
      const feed = location.origin + s.feed;
      li.append(el("div", { class: "detail feed" }, t("Feed address:") + " ",
        el("a", { class: "feed-link", href: feed, text: feed })));
    }
    const showError = e => { $("sub_error").textContent = e.message; };
    li.append(el("div", { class: "buttons" },
      el("button", { type: "button", class: "podcast-toggle", text: t(s.podcast ? "Turn the feed off" : "Turn the feed on"),
        onclick: () => api("POST", "/api/subscriptions/" + s.id, { podcast: !s.podcast }).then(loadSubscriptions).catch(showError) }),
      el("button", { type: "button", text: t("Remove"),
        onclick: () => api("DELETE", "/api/subscriptions/" + s.id).then(loadSubscriptions).catch(showError) })));
    return li;
  }));
}

async function addSubscription(event) {
  event.preventDefault();
  $("sub_error").textContent = "";
  const url = $("sub_input").value.trim();
  if (!url) return;
  try {
    await api("POST", "/api/subscriptions", { url, latest: Number($("sub_latest").value) || 0, podcast: $("sub_podcast").checked });
    $("sub_input").value = "";
    $("sub_error").textContent = t("Listing…");
  } catch (e) {
    $("sub_error").textContent = e.message;
  }
}

// ---- start ----

function showView(name) {
  for (const tab of document.querySelectorAll(".tab")) tab.classList.toggle("active", tab.dataset.view === name);
  for (const view of ["queue", "history", "subscriptions"]) $(view + "_view").hidden = view !== name;
}

document.addEventListener("DOMContentLoaded", () => {
  translatePage();
  $("signin_form").addEventListener("submit", signIn);
  $("signout_btn").addEventListener("click", () => api("DELETE", "/api/session").finally(showSignIn));
  $("add_form").addEventListener("submit", addAddresses);
  $("start_btn").addEventListener("click", () => api("POST", "/api/start").catch(showAddError));
  $("cancel_btn").addEventListener("click", () => api("POST", "/api/cancel").catch(showAddError));
  $("sub_form").addEventListener("submit", addSubscription);
  $("sub_check_btn").addEventListener("click", () => api("POST", "/api/subscriptions/check").catch(() => {}));
  $("history_search").addEventListener("input", () => { clearTimeout(historyTimer); historyTimer = setTimeout(loadHistory, 250); });
  $("history_type").addEventListener("change", loadHistory);
  for (const tab of document.querySelectorAll(".tab")) tab.addEventListener("click", () => showView(tab.dataset.view));
  // The bookmarklet opens this page with the address of the page it was used on.
  $("bookmarklet").href = "javascript:location.href=" + JSON.stringify(location.origin + "/?add=") +
    "+encodeURIComponent(location.href)";
  const added = new URLSearchParams(location.search).get("add");
  if (added) {
    $("add_input").value = added;
    $("add_confirm").hidden = false;
    history.replaceState(null, "", "/");
  }
  showApp().catch(showSignIn);
});
