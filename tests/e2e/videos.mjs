// Test videos made with ffmpeg's lavfi sources, and a look at the page's video element.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { By, eventually } from "./harness.mjs";

const run = promisify(execFile);
const FPS = 25;

/** One frame of `file` at `atSec`, scaled to `width` x `height`, as raw `pixFmt` bytes. */
export async function frameBytes(file, atSec, { width, height, pixFmt }) {
  const { stdout } = await run(
    "ffmpeg",
    [
      "-v",
      "error",
      "-ss",
      String(atSec),
      "-i",
      file,
      "-frames:v",
      "1",
      "-vf",
      `scale=${width}:${height}`,
      "-pix_fmt",
      pixFmt,
      "-f",
      "rawvideo",
      "-",
    ],
    { encoding: "buffer", maxBuffer: 16 * width * height },
  );
  return stdout;
}

/** An H.264 video with a tone (AAC unless `sound` names another codec), keyframes every `gopSeconds`. */
export async function makeVideo(
  file,
  { size, seconds, gopSeconds, sound = "aac" },
) {
  await mkdir(path.dirname(file), { recursive: true });
  await run("ffmpeg", [
    "-loglevel",
    "error",
    "-y",
    "-f",
    "lavfi",
    "-i",
    `testsrc2=size=${size}:rate=${FPS}`,
    "-f",
    "lavfi",
    "-i",
    "sine=frequency=440:sample_rate=48000",
    "-t",
    String(seconds),
    "-c:v",
    "libx264",
    "-preset",
    "veryfast",
    "-pix_fmt",
    "yuv420p",
    "-g",
    String(gopSeconds * FPS),
    "-keyint_min",
    String(gopSeconds * FPS),
    "-c:a",
    sound,
    ...(file.endsWith(".mp4") ? ["-movflags", "+faststart"] : []),
    "-f",
    file.endsWith(".mov") ? "mov" : "mp4",
    file,
  ]);
}

/**
 * An H.264 video with a tone whose every frame carries its number: ten stripes across the
 * upper half, stripe k bright when bit k is set (up to 1023 frames), over a dark lower half.
 */
export async function makeNumberedVideo(
  file,
  { size = "320x180", seconds, gopSeconds = 1 },
) {
  const [width, height] = size.split("x").map(Number);
  await mkdir(path.dirname(file), { recursive: true });
  await run("ffmpeg", [
    ...["-loglevel", "error", "-y", "-f", "lavfi", "-i"],
    `nullsrc=s=${size}:r=${FPS}:d=${seconds},geq=lum='if(lt(Y,${height / 2}),16+219*mod(floor(N/pow(2,floor(X/${width / 10}))),2),16)':cb=128:cr=128`,
    ...["-f", "lavfi", "-i"],
    `sine=frequency=440:sample_rate=48000:duration=${seconds}`,
    ...["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"],
    ...["-g", String(gopSeconds * FPS), "-c:a", "aac"],
    ...["-movflags", "+faststart", file],
  ]);
}

/** The frame number a picture of a numbered video carries, read from `w` x `h` grey bytes. */
export function frameNumber(grey, w, h) {
  let number = 0;
  for (let k = 0; k < 10; k++) {
    const x = Math.floor(((k + 0.5) * w) / 10);
    if (grey[Math.floor(h / 4) * w + x] > 128) number |= 1 << k;
  }
  return number;
}

/** The screen's pixels inside `box` (screen pixels), as `w` x `h` grey bytes, read from X. */
export async function screenGrey(box, w = 64, h = 36) {
  const { stdout } = await run(
    "ffmpeg",
    [
      ...["-v", "error", "-f", "x11grab"],
      ...["-video_size", `${box.width}x${box.height}`],
      ...["-i", `${process.env.DISPLAY}+${box.x},${box.y}`],
      ...["-frames:v", "1", "-vf", `scale=${w}:${h}`, "-pix_fmt", "gray"],
      ...["-f", "rawvideo", "-"],
    ],
    { encoding: "buffer" },
  );
  return stdout;
}

/**
 * Where on the screen the player's picture is: its element's box, the frame fitted inside;
 * null while the element has no picture (it is loading).
 */
export function pictureBox(studio) {
  return studio.evaluate(
    `const el = document.querySelector('[data-testid="player"] video');
     if (!el?.videoWidth) return null;
     const r = el.getBoundingClientRect();
     const scale = Math.min(r.width / el.videoWidth, r.height / el.videoHeight);
     const width = el.videoWidth * scale;
     const height = el.videoHeight * scale;
     return { x: Math.round(window.screenX + r.left + (r.width - width) / 2),
              y: Math.round(window.screenY + r.top + (r.height - height) / 2),
              width: Math.floor(width) & ~1, height: Math.floor(height) & ~1 };`,
  );
}

/** The first clip record `holds` picks, once the native save has written one. */
export const savedClip = (studio, holds) =>
  eventually(async () => {
    const found = (await studio.invoke("list_clips")).value.find(holds);
    assert.ok(found, "the clip was never saved as waited for");
    return found;
  });

/** The page's video element as the player left it. */
export function playerProbe(studio) {
  return studio.evaluate(
    `const el = document.querySelector("video");
     return { currentTime: el.currentTime, paused: el.paused, readyState: el.readyState,
              error: el.error ? el.error.code : null, src: el.currentSrc };`,
  );
}

const shown = (selector) =>
  `document.querySelector(${JSON.stringify(selector)}) !== null`;

/** A page expression over the open video's session state. */
export const videoState = (expression) =>
  `window.__quorvanePlayer.session.getState().video.${expression}`;

/**
 * A page expression: the open video has played to its end and stands paused on its last
 * picture (the player loads the file again there, so the element's own end state passes).
 */
export const playedToEnd = `((el, v) => v.status === "paused" && el.paused && !el.seeking &&
  el.readyState >= 2 && el.currentTime > el.duration - 0.1)(document.querySelector("video"),
  window.__quorvanePlayer.session.getState().video)`;

/** Past the language screen (English is chosen on a first run) into the studio. */
export async function enterStudio(studio) {
  await studio.waitFor(
    `${shown('[data-testid="studio-shell"]')} || ${shown('[data-locale="en"]')}`,
  );
  if (await studio.evaluate(`return ${shown('[data-locale="en"]')};`)) {
    await studio.evaluate(
      `document.querySelector('[data-locale="en"]').click();`,
    );
  }
  await studio.waitFor(shown('[data-testid="studio-shell"]'));
}

/** Presses and releases one key (a selenium `Key` or a character) as the keyboard does. */
export async function pressKey(studio, key) {
  await studio.driver.actions().keyDown(key).keyUp(key).perform();
}

/**
 * Opens `file` as a user does: the open dialog (answered with `file`) from a pointer click
 * on "Upload New Video". Resolves once the click is made; the video is then loading.
 */
export async function openVideo(studio, file) {
  await studio.invoke("test_script_dialog", { paths: [file] });
  await clickButtonByPointer(studio, "Upload New Video");
}

/**
 * Opens `file` as `openVideo` does, lets it play (from `atSec` when given, reached by a seek
 * of the playing video) and pauses it with the Space key. Resolves with the paused time.
 */
export async function openAndPause(studio, file, { atSec = null } = {}) {
  await openVideo(studio, file);
  await studio.waitFor(
    `${videoState("sourcePath")} === ${JSON.stringify(file)} && ${videoState("status")} === "playing"`,
  );
  if (atSec !== null) {
    await studio.evaluate(
      "window.__quorvanePlayer.controller.seekVideo(args[0]);",
      atSec,
    );
    await studio.waitFor(`${videoState("currentTimeSec")} > ${atSec}`);
  }
  // The key goes to the page, not to the button the click left focused.
  await studio.evaluate("document.activeElement?.blur();");
  await pressKey(studio, " ");
  await studio.waitFor(`${videoState("status")} === "paused"`);
  return studio.evaluate('return document.querySelector("video").currentTime;');
}

/** A pointer click on the button named `name` (its text or its label), inside `within`. */
export async function clickButtonByPointer(studio, name, within = "body") {
  const container = await studio.driver.findElement(By.css(within));
  const named = await container.findElements(
    By.xpath(
      `.//button[normalize-space(.)=${JSON.stringify(name)} or @aria-label=${JSON.stringify(name)}]`,
    ),
  );
  // The first the user can see: the page keeps some panels in the tree while hidden.
  for (const button of named) {
    if (await button.isDisplayed()) {
      await studio.driver.actions().move({ origin: button }).click().perform();
      return;
    }
  }
  throw new Error(`no button ${name} is shown`);
}

/** A pointer press at the fractions (fx, fy) of the element matching `css`, dragged to `toFx`. */
export async function pressAt(studio, css, fx, fy, toFx = fx) {
  const target = await studio.driver.findElement(By.css(css));
  const { width, height } = await target.getRect();
  const at = (f, size) => Math.round((f - 0.5) * size);
  let actions = studio.driver
    .actions()
    .move({ origin: target, x: at(fx, width), y: at(fy, height) })
    .press();
  if (toFx !== fx) {
    for (const f of [(fx + toFx) / 2, toFx]) {
      actions = actions.move({
        origin: target,
        x: at(f, width),
        y: at(fy, height),
        duration: 100,
      });
    }
  }
  await actions.release().perform();
}

/** A library holding one folder, "Set pieces", and a short match video in the home folder. */
export async function seedFolderAndMatch(profile) {
  await mkdir(profile.appDataDir, { recursive: true });
  await writeFile(
    path.join(profile.appDataDir, "library.json"),
    JSON.stringify({
      folders: [
        {
          id: "f1",
          name: "Set pieces",
          parentId: null,
          createdAt: "2026-03-01T10:00:00.000Z",
          sortOrder: 0,
        },
      ],
      pinFolders: [],
      hasInitializedDefaultFolder: true,
    }),
  );
  const source = path.join(profile.home, "match.mp4");
  await makeVideo(source, { size: "320x180", seconds: 3, gopSeconds: 1 });
  return source;
}
