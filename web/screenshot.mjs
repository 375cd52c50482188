// The page as a person sees it, light and dark, for the README: the sample
// drawn with its strata, and a table of one's own with its preview, its form
// and its strip diagram.
//
//   node web/screenshot.mjs OUT.png     (scripts/web.sh screenshot)
//
// writes OUT.png in the light colours and OUT-dark.png in the dark ones.

import { launchBrowser, open, openPage, pageUrl, sample, settled } from "./test/harness.mjs";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";

const out = process.argv[2];
if (!out || !out.endsWith(".png")) {
  console.error("usage: node web/screenshot.mjs OUT.png");
  process.exit(2);
}

const table = Buffer.from('"","depth","Pinus","Betula","Alnus","Corylus"\n' +
  Array.from({ length: 24 }, (_, r) => `"${r + 1}",${(r * 0.05).toFixed(2)},${[0, 1, 2, 3].map((c) => (40 + 25 * Math.sin(r / 3 + c * 1.7)).toFixed(1)).join(",")}`).join("\n") + "\n");

const folder = mkdtempSync(`${tmpdir()}/cmn-screenshot-`);
const browser = await launchBrowser();
try {
  for (const [theme, path] of [["light", out], ["dark", out.replace(/\.png$/, "-dark.png")]]) {
    const { page, errors } = await openPage(browser, pageUrl(), { theme });
    await page.setViewport({ width: 1200, height: 900 });
    await open(page, folder, { "CORE.SET": sample("CORE.SET"), "CORE.STR": sample("CORE.STR"), "lake_core.csv": table });
    await settled(page, 2);
    await page.waitForFunction(() => {
      const diagrams = [...document.querySelectorAll("section.diagram")];
      return diagrams.length === 2 && diagrams.every((d) => d.dataset.state === "done");
    }, { timeout: 120_000, polling: "mutation" });
    if (errors.length > 0) throw new Error(`the page said: ${errors.join("; ")}`);
    await page.screenshot({ path, fullPage: true });
    await page.close();
    console.log(`screenshot: ${path}`);
  }
} finally {
  await browser.close();
  rmSync(folder, { recursive: true, force: true });
}
