// The worker behind cmn.run: it compiles the module once and gives every run
// an instance of its own, so that no run sees what an earlier one left in
// memory or in the folder, and a run that traps or runs out of memory takes
// nothing down with it. Runs go one at a time, in the order asked.
//
// Messages in:  {wasm: ArrayBuffer} once, then {id, program, args, files,
//               stdin}, stdin null when there is none.
// Messages out: {id, result: {status, stdout, stderr, files}} or {id, error,
//               spent}; spent when the module trapped or could not be had,
//               after which this worker's memory is not to be trusted and
//               cmn.js replaces it.
//
// createCmnModule, emscripten's factory of the module, stands before this
// text in the worker's source (web/build_page.mjs puts them together).

/* global createCmnModule */

const WORK = "/work";
const RUN = "/run";

// The longest part of a name that a native file system takes.
const LONGEST_PART = 255;
// Emscripten's number for ENAMETOOLONG.
const NAME_TOO_LONG = 37;

let compiled = null;
let queue = Promise.resolve();

// A failure of the run itself, not of the program, reported as it is.
class LayingFailed extends Error {}

function layFiles(FS, files, stdin) {
  FS.mkdir(WORK);
  FS.mkdir(RUN);
  if (stdin !== null) FS.writeFile(`${RUN}/stdin`, stdin);
  for (const [name, bytes] of Object.entries(files)) {
    try {
      let folder = WORK;
      for (const part of name.split("/").slice(0, -1)) {
        folder += `/${part}`;
        if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
      }
      FS.writeFile(`${WORK}/${name}`, bytes);
    } catch {
      // Emscripten's own error says no more than "FS error".
      throw new LayingFailed(`${name} cannot be put in the working folder: a file and a folder of one name?`);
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

// How many bytes the program gave for `name`. Emscripten decodes names as
// UTF-8 and a byte that is none (a name cut inside a character, as a
// temporary name beside a long output is) comes as U+FFFD, three bytes if
// encoded again, where the program gave one.
function nameBytes(name) {
  const replaced = name.split("\uFFFD").length - 1;
  return new TextEncoder().encode(name).length - 2 * replaced;
}

// The file system answers as a native one would where emscripten's would
// not: nothing is created outside the working folder (a file there would
// be lost with the instance, the run reporting success), and no name has a
// part longer than a file system takes. The streams' files are made before
// their folder is closed.
function asNative(FS) {
  const mayCreate = FS.mayCreate;
  FS.mayCreate = (dir, name) => {
    if (nameBytes(name) > LONGEST_PART) return NAME_TOO_LONG;
    return mayCreate(dir, name);
  };
  FS.writeFile(`${RUN}/stdout`, new Uint8Array(0));
  FS.writeFile(`${RUN}/stderr`, new Uint8Array(0));
  for (const folder of ["/", "/tmp", "/home", "/home/web_user", RUN]) {
    if (FS.analyzePath(folder).exists) FS.chmod(folder, 0o555);
  }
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

// The module's instance, or a rejection when it cannot be had (its memory
// refused, as when an earlier run left too little): never a promise that
// waits for ever.
function instance() {
  return new Promise((resolve, reject) => {
    // Anything the module itself would print goes nowhere: the program's
    // streams are files (web/cmn_web.cc).
    createCmnModule({
      noInitialRun: true,
      print() {},
      printErr() {},
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made), reject);
        return {};
      },
    }).then(resolve, reject);
  });
}

async function runOnce({ program, args, files, stdin }) {
  const { FS, callMain } = await instance();
  growByDoubling(FS.filesystems.MEMFS);
  layFiles(FS, files, stdin);
  asNative(FS);
  const status = callMain([program, ...args]);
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
      (error) => self.postMessage({
        id: message.id,
        error: `${message.program}: ${error && error.message ? error.message : error}`,
        spent: !(error instanceof LayingFailed),
      }),
    );
};
