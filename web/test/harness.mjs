// What the browser tests share: the native programs run the same way
// cmn.run runs them, Debian's chromium driven headless, the page opened from
// disk or from a static server on the loopback, and what it asked the
// network for.
//
// Settings (scripts/web.sh sets them):
//   CMN_NATIVE_BIN   folder of the native cmnmake, cmnplot, cmnview, cmndata
//   CMN_BENCH_TOOLS  folder of make_bench_input
//   CMN_PAGE_DIR     the page as built (out/web)
//   CMN_CHROMIUM     the browser; otherwise chromium found on the PATH

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { accessSync, closeSync, constants, mkdirSync, openSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, dirname, extname, join, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

import puppeteer from "puppeteer-core";

function setting(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (scripts/web.sh test sets it)`);
  return resolve(value);
}

export const nativeBin = () => setting("CMN_NATIVE_BIN");
export const pageDir = () => setting("CMN_PAGE_DIR");

export function findChromium() {
  if (process.env.CMN_CHROMIUM) return process.env.CMN_CHROMIUM;
  for (const folder of (process.env.PATH || "").split(delimiter)) {
    for (const name of ["chromium", "chromium-browser", "google-chrome", "chrome"]) {
      const candidate = join(folder, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error("no chromium on the PATH; install Debian's chromium or set CMN_CHROMIUM");
}

// Headless, and quiet on a closed network: without the background-networking
// flags chromium keeps reaching for its own servers. Its sandbox cannot start
// as root, and only then is it turned off.
export async function launchBrowser() {
  const args = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-default-apps", "--mute-audio",
  ];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const userDataDir = mkdtempSync(join(tmpdir(), "cmn-chromium-"));
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return browser;
}

const contentTypes = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".txt": "text/plain" };

// Serves `root` on 127.0.0.1; every path asked for is kept in `asked`.
export async function serveStatic(root) {
  const asked = [];
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, "http://x").pathname);
    asked.push(path);
    const file = resolve(root, `.${path === "/" ? "/index.html" : path}`);
    if (!file.startsWith(resolve(root) + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      response.writeHead(200, { "content-type": contentTypes[extname(file)] || "application/octet-stream" }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  return {
    url: `http://127.0.0.1:${server.address().port}/index.html`,
    asked,
    close: () => new Promise((done) => server.close(done)),
  };
}

export function pageUrl() {
  return pathToFileURL(join(pageDir(), "index.html")).href;
}

// Opens `url` in a new tab, the system's colours light or dark, and keeps
// what the tab said and asked for: console errors, uncaught exceptions, and
// every request of the page and of its workers.
export async function openPage(browser, url, { theme = "light" } = {}) {
  const page = await browser.newPage();
  await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: theme }]);
  const errors = [];
  const requests = [];
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("request", (request) => requests.push(request.url()));
  const session = await page.createCDPSession();
  await session.send("Network.enable");
  session.on("Network.requestWillBeSent", (event) => requests.push(event.request.url));
  browser.on("targetcreated", async (target) => {
    if (target.type() !== "worker") return;
    const worker = await target.worker();
    if (worker) worker.on("console", (message) => message.type() === "error" && errors.push(message.text()));
  });
  await page.goto(url, { waitUntil: "load" });
  return { page, errors, requests };
}

// cmn.run in the page; the bytes cross as arrays of numbers.
export async function runInPage(page, program, args, files = {}) {
  const plain = Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")]));
  const result = await page.evaluate(
    async (program, args, plain) => {
      const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const encode = (bytes) => {
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
      };
      const files = Object.fromEntries(Object.entries(plain).map(([name, text]) => [name, decode(text)]));
      const r = await cmn.run(program, args, files);
      return {
        status: r.status,
        stdout: encode(r.stdout),
        stderr: encode(r.stderr),
        files: Object.fromEntries(Object.entries(r.files).map(([name, bytes]) => [name, encode(bytes)])),
      };
    },
    program, args, plain,
  );
  const bytes = (text) => Buffer.from(text, "base64");
  return {
    status: result.status,
    stdout: bytes(result.stdout),
    stderr: bytes(result.stderr),
    files: Object.fromEntries(Object.entries(result.files).map(([name, text]) => [name, bytes(text)])),
  };
}

function filesUnder(folder, prefix = "", into = {}) {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (statSync(path).isDirectory()) filesUnder(path, `${prefix}${entry}/`, into);
    else into[`${prefix}${entry}`] = readFileSync(path);
  }
  return into;
}

// The native program on the same files in a folder of its own, the file "-"
// as its standard input: the same answer as cmn.run's.
export function runNative(program, args, files = {}) {
  const folder = mkdtempSync(join(tmpdir(), "cmn-native-"));
  try {
    let input = Buffer.alloc(0);
    for (const [name, bytes] of Object.entries(files)) {
      if (name === "-") {
        input = Buffer.from(bytes);
        continue;
      }
      mkdirSync(dirname(join(folder, name)), { recursive: true });
      writeFileSync(join(folder, name), bytes);
    }
    // Standard input is a file outside the folder, as in the worker.
    const inputPath = `${folder}.stdin`;
    writeFileSync(inputPath, input);
    const inputFd = openSync(inputPath, "r");
    try {
      const run = spawnSync(join(nativeBin(), program), args, { cwd: folder, stdio: [inputFd, "pipe", "pipe"], maxBuffer: 1 << 30 });
      if (run.error) throw run.error;
      return { status: run.status, stdout: run.stdout, stderr: run.stderr, files: filesUnder(folder) };
    } finally {
      closeSync(inputFd);
      rmSync(inputPath, { force: true });
    }
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// A data set or strat file of bench/'s shapes, made by its own tool.
export function benchInput(kind, ...shape) {
  const folder = mkdtempSync(join(tmpdir(), "cmn-bench-input-"));
  try {
    const path = join(folder, "input");
    const made = spawnSync(join(setting("CMN_BENCH_TOOLS"), "make_bench_input"), [kind, path, ...shape.map(String)]);
    if (made.status !== 0) throw new Error(`make_bench_input ${kind} ${shape.join(" ")}: ${made.stderr}`);
    return readFileSync(path);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

export function sample(name) {
  return readFileSync(join(dirname(new URL(import.meta.url).pathname), "..", "..", "samples", name));
}

// The first difference of two runs, or null: status, both streams, and every
// file by name and bytes.
export function difference(a, b) {
  if (a.status !== b.status) return `status ${a.status} against ${b.status}`;
  const differing = (what, x, y) => {
    let at = 0;
    while (at < x.length && x[at] === y[at]) at++;
    const near = (bytes) => JSON.stringify(bytes.subarray(Math.max(0, at - 40), at + 80).toString("latin1"));
    return `${what} differs from byte ${at} (${x.length} and ${y.length} bytes): ${near(x)} against ${near(y)}`;
  };
  for (const stream of ["stdout", "stderr"]) {
    if (!a[stream].equals(b[stream])) return differing(stream, a[stream], b[stream]);
  }
  const names = [...new Set([...Object.keys(a.files), ...Object.keys(b.files)])].sort();
  for (const name of names) {
    if (!a.files[name]) return `${name} only in the second`;
    if (!b.files[name]) return `${name} only in the first`;
    if (!a.files[name].equals(b.files[name])) return differing(name, a.files[name], b.files[name]);
  }
  return null;
}

// The words of a command line as a POSIX shell reads them.
export function shellWords(line) {
  const words = [];
  let word = null;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (c === " ") {
      if (word !== null) words.push(word);
      word = null;
    } else if (c === "'") {
      const end = line.indexOf("'", i + 1);
      word = (word ?? "") + line.slice(i + 1, end);
      i = end;
    } else if (c === "\\") {
      word = (word ?? "") + line[++i];
    } else {
      word = (word ?? "") + c;
    }
  }
  if (word !== null) words.push(word);
  return words;
}

// ---- The page as a person uses it ----------------------------------------

function inputFiles(folder, files) {
  return Object.entries(files).map(([name, bytes]) => {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    return path;
  });
}

export async function open(page, folder, files) {
  const input = await page.$("#files");
  await input.uploadFile(...inputFiles(folder, files));
}

// Waits until the page has finished every file it was given.
export async function settled(page, count) {
  await page.waitForFunction(
    (count) => {
      const items = document.querySelectorAll("article.item");
      return items.length >= count && [...items].every((i) => ["done", "made", "failed"].includes(i.dataset.state));
    },
    { timeout: 120_000, polling: "mutation" },
    count,
  );
}

// Waits until the input `name` has been worked on more than `runs` times
// and is done with.
export async function remade(page, name, runs) {
  await page.waitForFunction(
    (name, runs) => {
      const article = [...document.querySelectorAll("article.item")].find((a) => a.dataset.name === name);
      return article && Number(article.dataset.runs) > runs && ["done", "made", "failed"].includes(article.dataset.state);
    },
    { timeout: 120_000, polling: "mutation" },
    name, runs,
  );
}

export function item(page, name) {
  return page.evaluate((name) => {
    const article = [...document.querySelectorAll("article.item")].find((a) => a.dataset.name === name);
    if (!article) return null;
    const image = article.querySelector(".drawing img");
    return {
      state: article.dataset.state,
      runs: Number(article.dataset.runs),
      message: article.querySelector(".message").textContent,
      drawn: Boolean(image && image.complete && image.naturalWidth > 0),
      info: article.querySelector(".info").textContent,
      downloads: [...article.querySelectorAll(".downloads a")].map((a) => a.download),
      // The page's own words, apart from what is under "command line".
      words: [...article.querySelectorAll(".message p, .notes > li")].map((p) => p.textContent).filter(Boolean),
      commandLines: [...article.querySelectorAll("details.command-line pre")].map((pre) => pre.textContent),
      found: article.querySelector("form.table-form .dialect")?.textContent ?? null,
      command: article.querySelector("code.command")?.textContent ?? null,
      args: JSON.parse(article.querySelector("code.command")?.dataset.args ?? "null"),
    };
  }, name);
}

// Downloads land in a folder of the test's; each download is waited for by
// the browser's own events. Chromium drops, without a word or an event, an
// eleventh download from one page within a second (whether it comes before a
// second has passed depends on the machine's load), so a page gets at most
// ten: the eleventh is refused here, and a test that needs more opens another
// tab. A download that still does not end fails naming itself.
export const DOWNLOADS_A_PAGE = 10;

export async function downloadsInto(page, into) {
  const session = await page.browser().target().createCDPSession();
  await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: into, eventsEnabled: true });
  const names = new Map();
  const waiting = new Map();
  session.on("Browser.downloadWillBegin", (event) => names.set(event.guid, event.suggestedFilename));
  session.on("Browser.downloadProgress", (event) => {
    if (event.state !== "completed" && event.state !== "canceled") return;
    const name = names.get(event.guid);
    waiting.get(name)?.(event.state);
    waiting.delete(name);
  });
  let asked = 0;
  const download = async (selector, name) => {
    asked += 1;
    assert.ok(asked <= DOWNLOADS_A_PAGE, `${name}: download ${asked} from one page; chromium may drop it: open another tab`);
    download.count = asked;
    let stop;
    const done = new Promise((resolve) => {
      waiting.set(name, resolve);
      stop = setTimeout(() => resolve("not ended after a minute"), 60_000);
    });
    try {
      await page.click(selector);
      assert.equal(await done, "completed", `the download of ${name} through ${selector}`);
    } finally {
      clearTimeout(stop);
      waiting.delete(name);
    }
    return readFileSync(join(into, name));
  };
  download.count = 0;
  return download;
}
