// The worker behind cmn.run: it compiles the module once and gives every run
// an instance of its own, so that no run sees what an earlier one left in
// memory or in the folder, and a run that traps or runs out of memory takes
// nothing down with it. Runs go one at a time, in the order asked.
//
// Messages in:  {wasm: ArrayBuffer} once, then {id, program, args, files}.
// Messages out: {id, result: {status, stdout, stderr, files}} or {id, error}.
//
// createCmnModule, emscripten's factory of the module, stands before this
// text in the worker's source (web/build_page.mjs puts them together).

/* global createCmnModule */

const WORK = "/work";
const RUN = "/run";

let compiled = null;
let queue = Promise.resolve();

function layFiles(FS, files) {
  FS.mkdir(WORK);
  FS.mkdir(RUN);
  for (const [name, bytes] of Object.entries(files)) {
    if (name === "-") {
      FS.writeFile(`${RUN}/stdin`, bytes);
      continue;
    }
    try {
      let folder = WORK;
      for (const part of name.split("/").slice(0, -1)) {
        folder += `/${part}`;
        if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
      }
      FS.writeFile(`${WORK}/${name}`, bytes);
    } catch {
      // Emscripten's own error says no more than "FS error".
      throw new Error(`${name} cannot be put in the working folder: a file and a folder of one name?`);
    }
  }
}

// Every file under the working folder after the run, by its path from there.
function collectFiles(FS, folder, prefix, into) {
  for (const entry of FS.readdir(folder)) {
    if (entry === "." || entry === "..") continue;
    const path = `${folder}/${entry}`;
    const mode = FS.stat(path).mode;
    if (FS.isDir(mode)) collectFiles(FS, path, `${prefix}${entry}/`, into);
    else if (FS.isFile(mode)) into[`${prefix}${entry}`] = FS.readFile(path);
  }
  return into;
}

function readOrEmpty(FS, path) {
  return FS.analyzePath(path).exists ? FS.readFile(path) : new Uint8Array(0);
}

// A file in memory grows by an eighth at a time once past a megabyte, and
// every growth copies it whole: a CSV of tens of megabytes written in pieces
// cost more there than in the program that wrote it. Doubling keeps what is
// copied below twice the file.
function growByDoubling(MEMFS) {
  const grow = MEMFS.expandFileStorage;
  MEMFS.expandFileStorage = (node, wanted) => {
    const capacity = node.contents ? node.contents.length : 0;
    if (capacity < wanted) grow(node, Math.max(wanted, capacity * 2));
  };
}

async function runOnce({ program, args, files }) {
  // Anything the module itself would print goes nowhere: the program's
  // streams are files (web/cmn_web.cc).
  const instance = await createCmnModule({
    noInitialRun: true,
    print() {},
    printErr() {},
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(compiled, imports).then((made) => receive(made));
      return {};
    },
  });
  const FS = instance.FS;
  growByDoubling(FS.filesystems.MEMFS);
  layFiles(FS, files);
  const status = instance.callMain([program, ...args]);
  return {
    status,
    stdout: readOrEmpty(FS, `${RUN}/stdout`),
    stderr: readOrEmpty(FS, `${RUN}/stderr`),
    files: collectFiles(FS, WORK, "", {}),
  };
}

function transferables(result) {
  return [result.stdout.buffer, result.stderr.buffer, ...Object.values(result.files).map((f) => f.buffer)];
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.wasm) {
    queue = WebAssembly.compile(message.wasm).then((module) => {
      compiled = module;
    });
    return;
  }
  queue = queue
    .then(() => runOnce(message))
    .then(
      (result) => self.postMessage({ id: message.id, result }, transferables(result)),
      (error) => self.postMessage({ id: message.id, error: `${message.program}: ${error && error.message ? error.message : error}` }),
    );
};
