// The page as a person uses it: it loads from disk and from a server with
// no console error and asks for nothing beyond its own files; the sample is
// drawn and every download is the native programs' bytes; a damaged data set
// shows its message; 200 files at once end with the progress bar at its end;
// whatever is opened, the page goes on working.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { unzipSync } from "fflate";

import { launchBrowser, openPage, pageDir, pageUrl, runNative, sample, serveStatic } from "./harness.mjs";

const text = (s) => Buffer.from(s, "latin1");

let browser;
let folder;
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), "cmn-page-test-"));
});
after(async () => {
  await browser?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

function inputFiles(files) {
  return Object.entries(files).map(([name, bytes]) => {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    return path;
  });
}

async function open(page, files) {
  const input = await page.$("#files");
  await input.uploadFile(...inputFiles(files));
}

// Waits until the page has finished every file it was given.
async function settled(page, count) {
  await page.waitForFunction(
    (count) => {
      const items = document.querySelectorAll("article.item");
      return items.length >= count && [...items].every((i) => i.dataset.state === "done" || i.dataset.state === "failed");
    },
    { timeout: 120_000, polling: "mutation" },
    count,
  );
}

function item(page, name) {
  return page.evaluate((name) => {
    const article = [...document.querySelectorAll("article.item")].find((a) => a.dataset.name === name);
    if (!article) return null;
    const image = article.querySelector(".drawing img");
    return {
      state: article.dataset.state,
      message: article.querySelector(".message").textContent,
      drawn: Boolean(image && image.complete && image.naturalWidth > 0),
      downloads: [...article.querySelectorAll(".downloads a")].map((a) => a.download),
    };
  }, name);
}

// Downloads land in a folder of the test's; each download is waited for by
// the browser's own events.
async function downloadsInto(page, into) {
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
  return async (click, name) => {
    const done = new Promise((resolve) => waiting.set(name, resolve));
    await click();
    assert.equal(await done, "completed", `the download of ${name}`);
    return readFileSync(join(into, name));
  };
}

// The outputs the page makes of CORE.SET and CORE.STR, by the native programs.
function nativeOutputs() {
  const cmnmake = runNative("cmnmake", ["CORE.SET,CORE.CMN"], { "CORE.SET": sample("CORE.SET"), "-": text("\n\n") });
  const cmn = cmnmake.files["CORE.CMN"];
  const cmnplot = runNative("cmnplot", [], { "CORE.CMN": cmn, "CORE.STR": sample("CORE.STR"),
                                             "-": text("CORE.CMN\nCORE.STR\nCORE.PLT\n10,12\n") });
  const plt = cmnplot.files["CORE.PLT"];
  const view = (args, name) => runNative("cmnview", ["--encoding", "cp437", ...args, "-o", name, "CORE.PLT"],
                                          { "CORE.PLT": plt }).files[name];
  return { "CORE.CMN": cmn, "CORE.PLT": plt, "CORE.svg": view([], "CORE.svg"), "CORE.hpgl": view(["-f", "hpgl"], "CORE.hpgl") };
}

describe("the page", () => {
  for (const from of ["disk", "a server"]) {
    test(`from ${from}: no console error, nothing asked beyond its own files, the sample drawn`, async () => {
      const server = from === "disk" ? null : await serveStatic(pageDir());
      const tab = await openPage(browser, server ? server.url : pageUrl());
      try {
        await open(tab.page, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
        await settled(tab.page, 1);
        const core = await item(tab.page, "CORE.SET");
        assert.equal(core.message, "");
        assert.equal(core.state, "done");
        assert.ok(core.drawn, "the drawing is shown");
        assert.deepEqual(tab.errors, []);
        const own = server ? new URL(server.url).origin + "/" : new URL(".", pageUrl()).href;
        const beyond = tab.requests.filter((url) => !url.startsWith(own) && !url.startsWith("blob:"));
        assert.deepEqual(beyond, []);
        if (server) assert.deepEqual([...new Set(server.asked)].sort(), ["/cmn.js", "/fflate.js", "/index.html", "/page.js", "/style.css"]);
      } finally {
        await tab.page.close();
        await server?.close();
      }
    });
  }

  test("every download, one by one and in the ZIP, is what the native programs write", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const download = await downloadsInto(tab.page, mkdtempSync(join(folder, "downloads-")));
      await open(tab.page, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR") });
      await settled(tab.page, 1);
      const expected = nativeOutputs();
      const core = await item(tab.page, "CORE.SET");
      assert.deepEqual([...core.downloads].sort(), Object.keys(expected).sort());
      for (const name of core.downloads) {
        const bytes = await download(() => tab.page.click(`article.item[data-name="CORE.SET"] a[download="${name}"]`), name);
        assert.ok(bytes.equals(expected[name]), `${name} as the native programs write it`);
      }
      await tab.page.waitForSelector("#zip:not([disabled])");
      const zipped = unzipSync(await download(() => tab.page.click("#zip"), "cmn-outputs.zip"));
      assert.deepEqual(Object.keys(zipped).sort(), Object.keys(expected).map((name) => `CORE.SET/${name}`).sort());
      for (const [name, bytes] of Object.entries(expected)) {
        assert.ok(Buffer.from(zipped[`CORE.SET/${name}`]).equals(bytes), `${name} in the ZIP`);
      }
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("a damaged data set shows the program's message, and what is opened after is drawn", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const core = sample("CORE.SET");
      const damaged = runNative("cmnmake", ["CUT.SET,CUT.CMN"], { "CUT.SET": core.subarray(0, 3001), "-": text("\n\n") });
      assert.notEqual(damaged.status, 0);
      await open(tab.page, { "CUT.SET": core.subarray(0, 3001) });
      await settled(tab.page, 1);
      const cut = await item(tab.page, "CUT.SET");
      assert.equal(cut.state, "failed");
      assert.match(cut.message, /UNEXPECTED END-OF-FILE/);
      assert.ok(!cut.drawn);
      await open(tab.page, { "CORE.SET": core });
      await settled(tab.page, 2);
      assert.equal((await item(tab.page, "CORE.SET")).state, "done");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("whatever is opened, each file gets its answer and the page goes on", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const noise = Buffer.alloc(70_000);
      for (let i = 0, x = 12345; i < noise.length; i++) noise[i] = (x = (x * 1103515245 + 12345) >>> 0) >>> 24;
      const odd = {
        "EMPTY.SET": Buffer.alloc(0),
        "NOISE.SET": noise,
        "NOISE.CMN": noise,
        "NOISE.PLT": noise,
        "TEXT.PLT": text("PLOTS,1e9,1e9\nLINE,3\n"),
        "with blank.SET": sample("CORE.SET"),
        "LONE.STR": text("CLAY,0,10\n"),
      };
      await open(tab.page, odd);
      await settled(tab.page, 6);
      for (const name of Object.keys(odd).filter((n) => !n.endsWith(".STR"))) {
        const answer = await item(tab.page, name);
        assert.ok(answer.state === "failed" ? answer.message.length > 0 : answer.drawn, `${name}: ${JSON.stringify(answer)}`);
      }
      assert.match(await tab.page.$eval("p.loose", (p) => p.textContent), /LONE\.STR/);
      await open(tab.page, { "CORE.SET": sample("CORE.SET") });
      await settled(tab.page, 7);
      assert.equal((await item(tab.page, "CORE.SET")).state, "done");
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });

  test("200 files at once end with the progress bar at its end", async () => {
    const tab = await openPage(browser, pageUrl());
    try {
      const core = sample("CORE.SET");
      const files = {};
      for (let i = 1; i <= 200; i++) files[`S${String(i).padStart(3, "0")}.SET`] = core;
      await open(tab.page, files);
      await settled(tab.page, 200);
      const bar = await tab.page.$eval("#progress", (p) => ({ value: p.value, max: p.max }));
      assert.deepEqual(bar, { value: 200, max: 200 });
      const states = await tab.page.$$eval("article.item", (items) => items.map((i) => i.dataset.state));
      assert.deepEqual(states, Array(200).fill("done"));
      assert.deepEqual(tab.errors, []);
    } finally {
      await tab.page.close();
    }
  });
});
