// Starts the real studio under WebKitWebDriver for end-to-end tests.
//
//   const profile = await makeProfile();        // fresh HOME and XDG directories
//   const studio = await startStudio(profile);  // the program, its page loaded
//   await studio.invoke("diagnostic_log_path"); // a command, called as the page calls it
//   await studio.stop();                        // the window closes, the program exits
//
// The program is QUORVANE_STUDIO_BIN (default build/quorvane-studio), started with
// "--automation" and QUORVANE_TEST_COMMANDS=1 (test-only commands such as
// "test_async_echo"). Run under Xvfb and dbus-run-session: scripts/test.sh does.
//
// The studio starts signed in: an e-mail session of `signedInUser` is kept in the keychain
// (gnome-keyring on the session bus, shared by the test processes on that bus) and restored
// by the page. `session: "signed-out"` starts at the sign-in screen instead, `"kept"` with
// whatever the keychain holds. The backend is the local account service in its test mode
// (backend.mjs) unless QUORVANE_TEST_BACKEND_URL is given in `env`; `backend: "none"`
// leaves the program with its own backend setting (what `binary` or `args` give it).
import { execFile, spawn } from "node:child_process";
import {
  chmod,
  mkdir,
  mkdtemp,
  readdir,
  readFile,
  rm,
  writeFile,
} from "node:fs/promises";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { emailUser, startBackend, testSessionToken } from "./backend.mjs";

const execFileAsync = promisify(execFile);
const root = path.resolve(
  path.dirname(fileURLToPath(import.meta.url)),
  "../..",
);
// selenium-webdriver comes with the web UI's development packages.
const require = createRequire(path.join(root, "web/package.json"));
const { WebDriver } = require("selenium-webdriver");
/** Element locators, key names and pointer origins, for acting on the page as a user does. */
export const { By, Key, Origin } = require("selenium-webdriver");
const { Executor, HttpClient } = require("selenium-webdriver/http");

export const studioBinary =
  process.env.QUORVANE_STUDIO_BIN ?? path.join(root, "build/quorvane-studio");

/** Fresh HOME and XDG directories; `appDataDir` is the program's data directory. */
export async function makeProfile() {
  const base = await mkdtemp(
    path.join(process.env.QUORVANE_TEST_ROOT ?? tmpdir(), "e2e-"),
  );
  const profile = {
    root: base,
    home: path.join(base, "home"),
    data: path.join(base, "data"),
    cache: path.join(base, "cache"),
    config: path.join(base, "config"),
  };
  for (const dir of [
    profile.home,
    profile.data,
    profile.cache,
    profile.config,
  ]) {
    await mkdir(dir, { recursive: true });
  }
  // WebDriver's two clicks of a double click arrive late on a busy machine; the toolkit
  // would count them as two single clicks.
  await mkdir(path.join(profile.config, "gtk-3.0"));
  await writeFile(
    path.join(profile.config, "gtk-3.0", "settings.ini"),
    "[Settings]\ngtk-double-click-time=5000\n",
  );
  profile.appDataDir = path.join(profile.data, "com.quorvane.studio");
  // The web process may still be finishing its cache files just after the window closed.
  profile.remove = () =>
    rm(base, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  return profile;
}

/**
 * Makes a shell script the profile's web browser (the one the sign-in pages open in): it
 * runs `body` with the link as "$1".
 */
export async function installBrowser(profile, body) {
  const script = path.join(profile.root, "browser.sh");
  await writeFile(script, `#!/bin/sh\n${body}\n`);
  await chmod(script, 0o755);
  await mkdir(path.join(profile.data, "applications"), { recursive: true });
  await writeFile(
    path.join(profile.data, "applications/e2e-browser.desktop"),
    `[Desktop Entry]\nType=Application\nName=E2E Browser\nExec=${script} %u\n` +
      "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n",
  );
  await writeFile(
    path.join(profile.config, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/http=e2e-browser.desktop\n" +
      "x-scheme-handler/https=e2e-browser.desktop\n",
  );
}

export const signedInUser = emailUser("coach@e2e.test");

let keyring = null;

async function secretServiceRunning() {
  const { stdout } = await execFileAsync("dbus-send", [
    "--session",
    "--print-reply=literal",
    "--dest=org.freedesktop.DBus",
    "/org/freedesktop/DBus",
    "org.freedesktop.DBus.NameHasOwner",
    "string:org.freedesktop.secrets",
  ]);
  return stdout.includes("true");
}

/**
 * An unlocked keychain on this session bus, shared by every test process on it: with a
 * daemon replaced by a second one, the program's keychain writes were seen to hang.
 */
export function startKeyring() {
  keyring ??= (async () => {
    if (!process.env.DBUS_SESSION_BUS_ADDRESS)
      throw new Error(
        "the keychain needs a session bus: run under dbus-run-session",
      );
    if (await secretServiceRunning()) return;
    // The daemon outlives this process, so its directory stays with the run's files.
    const dir = await mkdtemp(
      path.join(process.env.QUORVANE_TEST_ROOT ?? tmpdir(), "e2e-keyring-"),
    );
    await new Promise((resolve, reject) => {
      const daemon = spawn(
        "sh",
        ["-c", "echo e2e | gnome-keyring-daemon --unlock --components=secrets"],
        {
          env: { ...process.env, XDG_DATA_HOME: dir, XDG_RUNTIME_DIR: dir },
          stdio: "ignore",
        },
      );
      daemon.once("error", reject);
      daemon.once("exit", (code) =>
        code === 0
          ? resolve()
          : reject(new Error(`gnome-keyring-daemon: ${code}`)),
      );
    });
  })();
  return keyring;
}

/** The processes whose parent is `pid`: their pids and (15-character) command names. */
export async function childProcesses(pid) {
  const children = [];
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = await readFile(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // ended meanwhile
    }
    // "pid (name) state ppid ...": the name may itself hold spaces and parentheses.
    const close = stat.lastIndexOf(")");
    const ppid = Number(stat.slice(close + 2).split(" ")[1]);
    if (ppid === pid)
      children.push({
        pid: Number(entry),
        name: stat.slice(stat.indexOf("(") + 1, close),
      });
  }
  return children;
}

/** Process `pid`'s state, parent and start (clock ticks since boot); null once it is gone. */
export async function processStat(pid) {
  try {
    const text = await readFile(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { state: fields[0], ppid: Number(fields[1]), started: fields[19] };
  } catch {
    return null;
  }
}

/** When process `pid` started; null once it has ended. */
async function startTime(pid) {
  const info = await processStat(pid);
  return info && info.state !== "Z" ? info.started : null;
}

/**
 * Waits for the program to end once its driver has; one still running after the limit is
 * killed. A session lost with its page (a crash) leaves the program running, and with it
 * the test's output held open, so the whole run would never end.
 */
async function endOfProgram({ pid, started }) {
  const end = Date.now() + 180000;
  while ((await startTime(pid)) === started) {
    if (Date.now() > end) {
      process.kill(pid, "SIGKILL");
      return;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

let backend = null;

/** The stand-in backend the studio talks to unless a test brings its own. */
export function sharedBackend() {
  backend ??= startBackend();
  return backend;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** True once the driver answers on `port`; false when it ended first. */
async function driverListening(port, child) {
  // A driver that could not listen ends at once: a request then hanging on whatever holds
  // the port is given up.
  const ended = new AbortController();
  child.once("exit", () => ended.abort());
  const end = Date.now() + 180000;
  while (Date.now() < end) {
    if (ended.signal.aborted) return false;
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`, {
        signal: ended.signal,
      });
      if (res.ok && !ended.signal.aborted) return true;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

/**
 * WebKitWebDriver on a free port. The port is free when asked for, not held: a process
 * starting meanwhile may take it, and the driver then ends at once, so it is started
 * again on another.
 */
async function startDriver(env) {
  for (let attempt = 1; ; attempt++) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], {
      env,
      stdio: ["ignore", "ignore", "inherit"],
    });
    let listening;
    try {
      listening = await driverListening(port, child);
    } catch (error) {
      child.kill();
      throw error;
    }
    if (listening) return { port, child };
    if (attempt === 3)
      throw new Error(
        `WebKitWebDriver exited (${child.exitCode ?? child.signalCode})`,
      );
  }
}

/** Starts the program for `profile`; resolves once the page's bridge is installed. */
export async function startStudio(
  profile,
  {
    env = {},
    args = [],
    binary = studioBinary,
    ready = "window.__quorvane !== undefined",
    session = "signed-in",
    backend = "stand-in",
  } = {},
) {
  await startKeyring();
  const backendUrl =
    backend === "none"
      ? undefined
      : (env.QUORVANE_TEST_BACKEND_URL ?? (await sharedBackend()).url);
  const driverEnv = {
    ...process.env,
    HOME: profile.home,
    XDG_DATA_HOME: profile.data,
    XDG_CACHE_HOME: profile.cache,
    XDG_CONFIG_HOME: profile.config,
    QUORVANE_TEST_COMMANDS: "1",
    ...(backendUrl ? { QUORVANE_TEST_BACKEND_URL: backendUrl } : {}),
    ...env,
  };
  const { port, child } = await startDriver(driverEnv);
  try {
    const executor = new Executor(new HttpClient(`http://127.0.0.1:${port}`));
    const capabilities = {
      "webkitgtk:browserOptions": {
        binary,
        args: ["--automation", ...args],
      },
    };
    const driver = await WebDriver.createSession(executor, capabilities);
    // As for waitFor, the limit of a page script only ends a stuck test: the driver's own
    // 30 s is passed by a page whose cores are all busy.
    await driver.manage().setTimeouts({ script: 180000 });
    const studio = new Studio(driver, child, profile);
    await studio.waitFor(ready);
    if (session === "signed-in") await studio.keepSignedIn(ready);
    if (session === "signed-out") await studio.keepSignedOut(ready);
    return studio;
  } catch (error) {
    child.kill();
    throw error;
  }
}

/**
 * Runs `check` (async, asserting) until it passes, for a state the program reaches in its
 * own time, such as a file it writes after the page has shown the change. As for waitFor,
 * the limit only ends a stuck test; past it the last failure is thrown.
 */
export async function eventually(check, timeoutMs = 180000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > end) throw error;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Clicks the visible button with this text or accessible name. */
export const clickButton = (studio, name) =>
  studio.evaluate(
    `const b = [...document.querySelectorAll("button")].find((b) => !b.closest("[hidden]") && (b.textContent.trim() === args[0] || b.getAttribute("aria-label") === args[0]));
     if (!b) throw new Error("no button " + args[0]);
     b.click();`,
    name,
  );

class Studio {
  constructor(driver, child, profile) {
    this.driver = driver;
    this.child = child;
    this.profile = profile;
  }

  /** Runs an async function body in the page; `args` are its arguments. */
  async evaluate(body, ...args) {
    const outcome = await this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const args = Array.from(arguments).slice(0, -1);
       (async (...args) => { ${body} })(...args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, value: error instanceof Error ? error.message : error }));`,
      ...args,
    );
    if (!outcome.ok)
      throw new Error(`page script failed: ${JSON.stringify(outcome.value)}`);
    return outcome.value;
  }

  /**
   * The program's process id: the studio among WebKitWebDriver's descendants (a test may
   * start it through a wrapper), else the driver's child.
   */
  async programPid() {
    const name = path.basename(studioBinary).slice(0, 15);
    const direct = await childProcesses(this.child.pid);
    for (let level = direct; level.length > 0;) {
      const found = level.find((p) => p.name === name);
      if (found) return found.pid;
      level = (
        await Promise.all(level.map((p) => childProcesses(p.pid)))
      ).flat();
    }
    if (!direct[0]) throw new Error("the program is not running");
    return direct[0].pid;
  }

  /** The process id of the page's web process, the program's WebKitWebProcess child. */
  async webProcessPid() {
    const children = await childProcesses(await this.programPid());
    const web = children.find((c) => c.name.startsWith("WebKitWebProces"));
    if (!web) throw new Error("the program has no web process");
    return web.pid;
  }

  /** Calls a command as the page does: {ok: true, value} or {ok: false, value: failure}. */
  async invoke(cmd, args = {}) {
    return this.evaluate(
      `try { return { ok: true, value: await window.__quorvane.invoke(args[0], args[1]) }; }
       catch (failure) { return { ok: false, value: failure }; }`,
      cmd,
      args,
    );
  }

  /**
   * Makes the page start signed in as `signedInUser`: a session already in the keychain is
   * restored by the page itself; otherwise one is stored and the page loaded again, since
   * the page restores only once, at its start. The backend accepts only the test session's
   * token, so a kept session with another token is replaced too.
   */
  async keepSignedIn(ready) {
    const restored = await this.invoke("restore_session");
    const token = await this.invoke("get_backend_session_token");
    if (
      restored.value?.providerUserId === signedInUser.providerUserId &&
      token.value === testSessionToken
    )
      return;
    const stored = await this.invoke("persist_email_session", {
      user: signedInUser,
      backendSessionToken: testSessionToken,
      backendSessionTokenExpiresAt: Math.floor(Date.now() / 1000) + 86400,
    });
    if (!stored.ok)
      throw new Error(
        `the session was not stored: ${JSON.stringify(stored.value)}`,
      );
    await this.driver.navigate().refresh();
    await this.waitFor(ready);
  }

  /** Makes the page start with no session: one left in the keychain is ended first. */
  async keepSignedOut(ready) {
    const restored = await this.invoke("restore_session");
    if (!restored.value) return;
    await this.invoke("logout_session");
    await this.driver.navigate().refresh();
    await this.waitFor(ready);
  }

  /** Waits until a page expression is truthy; the limit only ends a stuck test, on a machine
   * whose cores may all be busy. */
  async waitFor(expression, timeoutMs = 180000) {
    await this.driver.wait(
      () =>
        this.driver.executeScript(
          `try { return !!(${expression}); } catch { return false; }`,
        ),
      timeoutMs,
      `waiting for: ${expression}`,
    );
  }

  /** A PNG screenshot of the page, once it has painted. */
  async screenshot() {
    await this.evaluate(
      "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));",
    );
    return Buffer.from(await this.driver.takeScreenshot(), "base64");
  }

  /** Closes the window; the program exits, then the driver stops; resolves once both have. */
  async stop() {
    const pid = await this.programPid().catch(() => null);
    const program = pid && { pid, started: await startTime(pid) };
    try {
      await this.driver.quit();
    } finally {
      await new Promise((resolve) => {
        if (this.child.exitCode !== null) return resolve();
        this.child.once("exit", resolve);
        this.child.kill();
      });
      if (program?.started) await endOfProgram(program);
    }
  }
}
