// The forced update in the real program: a local stand-in of the backend requires a newer
// version; a tampered archive is refused, a signed one is installed and restarted into.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  chmod,
  copyFile,
  mkdir,
  readFile,
  stat,
  writeFile,
} from "node:fs/promises";
import { createServer } from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { makeProfile, startStudio, studioBinary } from "./harness.mjs";

const run = promisify(execFile);

async function waitForFile(file, timeoutMs) {
  for (let waited = 0; waited < timeoutMs; waited += 100) {
    try {
      return await readFile(file, "utf8");
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  throw new Error(`${file} did not appear`);
}

describe("forced update", () => {
  let profile;
  let studio;
  let server;
  let signature = "";
  const files = {};

  before(async () => {
    profile = await makeProfile();
    const work = path.join(profile.root, "update");
    const install = path.join(work, "opt", "quorvane");
    files.install = install;
    files.marker = path.join(work, "restarted-with.txt");
    await mkdir(install, { recursive: true });
    await copyFile(studioBinary, path.join(install, "quorvane-studio"));

    // The "new version" is a program that tells the offered version and records how it
    // was started.
    const tree = path.join(work, "tree");
    await mkdir(tree, { recursive: true });
    await writeFile(
      path.join(tree, "quorvane-studio"),
      `#!/bin/sh\n[ "$1" = --version ] && { echo "quorvane-studio 9.9.0"; exit 0; }\necho "$@" > '${files.marker}'\n`,
    );
    await chmod(path.join(tree, "quorvane-studio"), 0o755);
    files.archive = path.join(work, "update.tar.gz");
    await run("tar", ["-czf", files.archive, "-C", tree, "."]);
    const keyPub = path.join(work, "key.pub");
    const keySec = path.join(work, "key.sec");
    await run("minisign", ["-G", "-W", "-f", "-p", keyPub, "-s", keySec]);
    await run("minisign", [
      "-S",
      "-s",
      keySec,
      "-m",
      files.archive,
      "-x",
      `${files.archive}.minisig`,
    ]);
    files.goodSignature = await readFile(`${files.archive}.minisig`, "utf8");
    // Signed by the right key, over other bytes.
    const other = path.join(work, "other.bin");
    await writeFile(other, "other bytes");
    await run("minisign", [
      "-S",
      "-s",
      keySec,
      "-m",
      other,
      "-x",
      `${other}.minisig`,
    ]);
    files.badSignature = await readFile(`${other}.minisig`, "utf8");
    const publicKey = Buffer.from(await readFile(keyPub)).toString("base64");

    server = createServer(async (req, res) => {
      res.setHeader("Access-Control-Allow-Origin", "*");
      const base = `http://127.0.0.1:${server.address().port}`;
      if (req.url === "/studio/update-manifest") {
        res.setHeader("Content-Type", "application/json");
        res.end(
          JSON.stringify({
            latestVersion: "V9.9",
            minimumRequiredVersion: "V9.9",
            version: "9.9.0",
            platforms: {
              "linux-x86_64": { url: `${base}/update.tar.gz`, signature },
            },
          }),
        );
      } else if (req.url === "/update.tar.gz") {
        res.end(await readFile(files.archive));
      } else {
        res.statusCode = 404;
        res.end();
      }
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    studio = await startStudio(profile, {
      binary: path.join(install, "quorvane-studio"),
      env: {
        QUORVANE_TEST_BACKEND_URL: `http://127.0.0.1:${server.address().port}`,
        QUORVANE_TEST_UPDATER_PUBLIC_KEY: publicKey,
      },
    });
  });

  after(async () => {
    await studio?.stop().catch(() => {});
    server?.close();
    await profile?.remove();
  });

  const updateNow = () =>
    studio.evaluate(
      `[...document.querySelectorAll("button")].find((b) => b.textContent === "Update Now").click();`,
    );

  test("blocks the studio, refuses a tampered archive, then installs and restarts", async () => {
    await studio.waitFor(
      `document.body.innerText.includes("New version available")`,
    );
    assert.equal(
      await studio.evaluate(
        `return document.querySelector("[data-testid=studio-shell]") === null;`,
      ),
      true,
    );

    signature = files.badSignature;
    await updateNow();
    await studio.waitFor(
      `document.body.innerText.includes("Update failed. Please try again.")`,
    );
    await studio.waitFor(
      `document.body.innerText.includes("The update's signature is not valid.")`,
    );
    assert.ok(
      (await stat(path.join(files.install, "quorvane-studio"))).size > 100000,
    );

    signature = files.goodSignature;
    await updateNow();
    const startedWith = await waitForFile(files.marker, 180000);
    assert.match(startedWith, /--automation/);
    assert.match(
      await readFile(path.join(files.install, "quorvane-studio"), "utf8"),
      /restarted-with/,
    );
    assert.ok(
      (await stat(`${files.install}.previous/quorvane-studio`)).size > 100000,
    );
  });
});
