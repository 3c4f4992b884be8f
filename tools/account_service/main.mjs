#!/usr/bin/env node
// Runs the local account service until it is stopped (SIGINT or SIGTERM).
//
//   node tools/account_service/main.mjs [--data-dir DIR] [--port N] [--url-file FILE]
//                                       [--stop-with PID]
//
// DIR defaults to $XDG_DATA_HOME/quorvane-account-service (~/.local/share/... without it).
// Once listening, the service's address is printed and, with --url-file, written to FILE.
// With --stop-with the service also stops once process PID has ended (the studio).
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { startAccountService } from "./service.mjs";
import { writeFileAtomic } from "./store.mjs";

function fail(message) {
  console.error(`account service: ${message}`);
  process.exit(2);
}

let options;
try {
  ({ values: options } = parseArgs({
    options: {
      "data-dir": { type: "string" },
      port: { type: "string", default: "0" },
      "url-file": { type: "string" },
      "stop-with": { type: "string" },
    },
  }));
} catch (error) {
  fail(error.message);
}
const port = Number(options.port);
if (!/^\d+$/.test(options.port) || port > 65535)
  fail(`--port needs a port number, not "${options.port}"`);
const stopWith = options["stop-with"];
if (stopWith !== undefined && !/^[1-9]\d*$/.test(stopWith))
  fail(`--stop-with needs a process id, not "${stopWith}"`);
const dataHome =
  process.env.XDG_DATA_HOME || path.join(homedir(), ".local/share");
const dataDir = path.resolve(
  options["data-dir"] ?? path.join(dataHome, "quorvane-account-service"),
);

let service;
try {
  service = await startAccountService({ dataDir, port });
} catch (error) {
  fail(error.message);
}
service.say(
  `Account service at ${service.url}, data in ${dataDir}. Sign-in codes appear here.`,
);
if (options["url-file"])
  await writeFileAtomic(path.resolve(options["url-file"]), service.url + "\n");

async function stop() {
  await service.close();
  process.exit(0);
}
for (const signal of ["SIGINT", "SIGTERM"]) process.once(signal, stop);

// A process that has ended but is not yet reaped by its parent counts as ended.
const alive = (pid) => {
  try {
    process.kill(pid, 0);
  } catch (error) {
    return error.code === "EPERM";
  }
  try {
    return !/^\d+ \(.*\) Z/s.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
};
if (stopWith !== undefined) {
  // Polled: the studio may end by any signal, and it is not this process's child.
  const watch = setInterval(() => {
    if (alive(Number(stopWith))) return;
    clearInterval(watch);
    service.say("The studio has ended; the account service stops.");
    stop();
  }, 500);
}
