// The sample drawn in the page, as a picture for the README:
//
//   node web/screenshot.mjs OUT.png     (scripts/web.sh screenshot)

import { launchBrowser, openPage, pageUrl, sample } from "./test/harness.mjs";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const out = process.argv[2];
if (!out) {
  console.error("usage: node web/screenshot.mjs OUT.png");
  process.exit(2);
}

const folder = mkdtempSync(join(tmpdir(), "cmn-screenshot-"));
const browser = await launchBrowser();
try {
  const { page, errors } = await openPage(browser, pageUrl());
  await page.setViewport({ width: 1200, height: 900 });
  const paths = ["CORE.SET", "CORE.STR"].map((name) => {
    const path = join(folder, name);
    writeFileSync(path, sample(name));
    return path;
  });
  await (await page.$("#files")).uploadFile(...paths);
  await page.waitForSelector('article.item[data-state="done"] .drawing img', { timeout: 60_000 });
  if (errors.length > 0) throw new Error(`the page said: ${errors.join("; ")}`);
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
