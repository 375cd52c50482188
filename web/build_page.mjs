// Puts the page together from the module the browser build made:
//
//   node web/build_page.mjs MODULE_DIR OUT_DIR
//
// MODULE_DIR holds cmn.js and cmn.wasm as emscripten wrote them; OUT_DIR
// gets index.html and its few files. The module and the worker's code go
// inside cmn.js, and the zip library is copied from web/node_modules, so the
// page fetches nothing and works from disk as well as from a server.

import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [moduleDir, outDir] = process.argv.slice(2);
if (!moduleDir || !outDir) {
  console.error("usage: node web/build_page.mjs MODULE_DIR OUT_DIR");
  process.exit(2);
}

const zipLibrary = join(here, "node_modules", "fflate", "umd", "index.js");
const zipLicense = join(here, "node_modules", "fflate", "LICENSE");

function read(path) {
  try {
    return readFileSync(path);
  } catch (error) {
    const hint = path.startsWith(join(here, "node_modules")) ? " (run npm ci in web/; scripts/web.sh does)" : "";
    console.error(`build_page: cannot read ${path}${hint}: ${error.message}`);
    process.exit(1);
  }
}

// A literal replaced by a function: replacement strings would read "$&" and
// the like inside the inserted text.
function fill(template, marker, text) {
  if (!template.includes(marker)) {
    console.error(`build_page: ${marker} is not in the template`);
    process.exit(1);
  }
  return template.replace(marker, () => text);
}

const workerSource = `${read(join(moduleDir, "cmn.js"))}\n${read(join(here, "worker.js"))}`;
let api = read(join(here, "cmn.js")).toString();
api = fill(api, '"@WASM_BASE64@"', JSON.stringify(read(join(moduleDir, "cmn.wasm")).toString("base64")));
api = fill(api, '"@WORKER_SOURCE@"', JSON.stringify(workerSource));

rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });
writeFileSync(join(outDir, "cmn.js"), api);
for (const name of readdirSync(join(here, "page"))) copyFileSync(join(here, "page", name), join(outDir, name));
writeFileSync(join(outDir, "fflate.js"), read(zipLibrary));
writeFileSync(join(outDir, "fflate-LICENSE.txt"), read(zipLicense));
