// The page against the native programs, side by side in one run (bench/web
// builds everything and starts this):
//   1. cmndata export of a 32767 by 60 data set: cmn.run in the page's
//      worker, from the call to the answer with the CSV in hand, against
//      native cmndata built without threads, the one-thread path the page
//      runs (target: within 3x); native cmndata on every core beside it;
//   2. the largest plot, 200 rows by 32 columns with 50 strata, opened in the
//      page: from the files handed over to the drawing decoded on the page
//      (target: within 200 ms);
//   3. the page's files (target: at most 2 MB in all).
// Each figure is the median of ROUNDS alternating rounds. Ends with status 1
// when a target is missed.

import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { benchInput, launchBrowser, nativeBin, openPage, pageDir, pageUrl, runInPage } from "../web/test/harness.mjs";

const rounds = Number(process.env.ROUNDS || 7);
const timeRuns = join(process.env.CMN_BENCH_TOOLS, "time_runs");
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
let missed = false;
const verdict = (value, limit) => {
  if (value <= limit) return "met";
  missed = true;
  return "MISSED";
};

const work = mkdtempSync(join(tmpdir(), "cmn-web-bench-"));
const browser = await launchBrowser();
try {
  const { page, errors } = await openPage(browser, pageUrl());
  // The page is ready once it has made, at its start, what the browser
  // makes on first use; no person opens a file sooner.
  await page.waitForSelector("html[data-ready]", { timeout: 60_000 });

  // 1. The export.
  const big = benchInput("data-set", 32767, 60);
  writeFileSync(join(work, "BIG.SET"), big);
  const nativeMs = [];
  const threadedMs = [];
  const pageMs = [];
  const ratios = [];
  const timed = (bin, out) => {
    const run = spawnSync(timeRuns, ["1", "--", join(bin, "cmndata"), "export", join(work, "BIG.SET"), "-o", join(work, out)],
                          { encoding: "utf8" });
    if (run.status !== 0) throw new Error(`native export: ${run.stderr}`);
    return Number(run.stdout.trim()) / 1000;
  };
  // The first page run compiles the module; it is not one of the rounds.
  await runInPage(page, "cmndata", ["--version"]);
  for (let r = 0; r < rounds; r++) {
    const native = timed(process.env.CMN_ONE_THREAD_BIN, "native.csv");
    threadedMs.push(timed(nativeBin(), "threaded.csv"));
    const inPage = await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const started = performance.now();
      const result = await cmn.run("cmndata", ["export", "BIG.SET", "-o", "BIG.csv"], { "BIG.SET": bytes });
      const ms = performance.now() - started;
      if (result.status !== 0) throw new Error(new TextDecoder().decode(result.stderr));
      return { ms, size: result.files["BIG.csv"].length };
    }, big.toString("base64"));
    if (inPage.size !== statSync(join(work, "native.csv")).size) throw new Error("the page's CSV is not the native one's size");
    nativeMs.push(native);
    pageMs.push(inPage.ms);
    ratios.push(inPage.ms / native);
  }
  const ratio = median(ratios);
  console.log(`== export of 32767 rows x 60 columns (${rounds} rounds; medians)`);
  console.log(`page ${median(pageMs).toFixed(1)} ms, native cmndata on one thread ${median(nativeMs).toFixed(1)} ms: ` +
              `${ratio.toFixed(2)}x (target within 3x): ${verdict(ratio, 3)}`);
  console.log(`(native cmndata on every core: ${median(threadedMs).toFixed(1)} ms)`);

  // 2. The largest plot, opened as a person opens it.
  const plotFiles = ["PLOT.SET", "PLOT.STR"].map((name) => join(work, name));
  writeFileSync(plotFiles[0], benchInput("data-set", 200, 32));
  writeFileSync(plotFiles[1], benchInput("strat-file", 50, 0, 1990));
  const drawnMs = [];
  for (let r = 0; r < rounds; r++) {
    const before = await page.$eval('article.item[data-name="PLOT.SET"]', (a) => a.dataset.drawnMs).catch(() => null);
    await (await page.$("#files")).uploadFile(...plotFiles);
    const ms = await page.waitForFunction(
      (before) => {
        const article = document.querySelector('article.item[data-name="PLOT.SET"]');
        if (!article || article.dataset.state === "waiting" || article.dataset.state === "working") return null;
        if (article.dataset.state === "failed") throw new Error(article.querySelector(".message").textContent);
        return article.dataset.drawnMs !== before ? Number(article.dataset.drawnMs) : null;
      },
      { polling: "mutation", timeout: 60_000 },
      before,
    ).then((handle) => handle.jsonValue());
    drawnMs.push(ms);
  }
  const drawn = median(drawnMs);
  console.log(`\n== the largest plot, 200 rows x 32 columns, 50 strata, opened in the page (${rounds} rounds; median)`);
  console.log(`opened to drawn ${drawn.toFixed(1)} ms (each: ${drawnMs.map((m) => m.toFixed(0)).join(" ")}; ` +
              `target within 200 ms): ${verdict(drawn, 200)}`);

  // 3. The page's files.
  const files = readdirSync(pageDir()).map((name) => [name, statSync(join(pageDir(), name)).size]);
  const total = files.reduce((sum, [, size]) => sum + size, 0);
  console.log("\n== the page's files");
  console.log(files.map(([name, size]) => `${name} ${size}`).join(", "));
  console.log(`${total} bytes in all (target at most ${2 * 1024 * 1024}): ${verdict(total, 2 * 1024 * 1024)}`);
  if (errors.length > 0) throw new Error(`the page said: ${errors.join("; ")}`);
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
process.exit(missed ? 1 : 0);
