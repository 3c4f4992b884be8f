// Every interface language fits its boxes: one studio walks the main screen, the account
// menu, the profile dialog, the share dialog and the library's menus in each of the 22
// languages, switched by the profile dialog's language menu as a coach does, and no text
// may be cut by its box or run past its menu, dialog or window.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, test } from "node:test";
import { By, Key, makeProfile, startStudio } from "./harness.mjs";
import {
  clickButtonByPointer,
  enterStudio,
  pressKey,
  seedFolderAndMatch,
  videoState,
} from "./videos.mjs";

const web = path.join(import.meta.dirname, "../../web");
const require = createRequire(path.join(web, "package.json"));

// Every dictionary as the page holds it, compiled from its source as the web build does.
async function dictionaries() {
  const esbuild = require("esbuild");
  const source = (file) => path.join(web, "src/i18n", file);
  const load = async (file) => {
    const built = await esbuild.build({
      entryPoints: [source(file)],
      bundle: true,
      format: "esm",
      write: false,
      logLevel: "silent",
    });
    const text = built.outputFiles[0].text;
    return import(
      `data:text/javascript;base64,${Buffer.from(text).toString("base64")}`
    );
  };
  const { supportedLocales, localeDisplayNames } = await load("locales.ts");
  const byLocale = {};
  for (const locale of supportedLocales) {
    const module = await load(`locales/${locale}.ts`);
    byLocale[locale] = Object.values(module).find(
      (value) => typeof value === "object" && value?.profileMenu,
    );
  }
  return { supportedLocales, localeDisplayNames, byLocale };
}

// The texts on screen that do not fit: a text cut by its own box (wider or taller than the
// box shows, an ellipsis included) and a text or control that runs past the menu, dialog,
// clipping box or window around it, within the element args[0] selects. Copies kept hidden
// for measuring are left out.
const OVERFLOWS = `
  const found = [];
  const clips = (style) => /hidden|clip/.test(style.overflowX + style.overflowY);
  const scrolls = (style) => /auto|scroll/.test(style.overflowX + style.overflowY);
  // The text and the element's class, whose name the style sheets give it.
  const describe = (el) => {
    const text = (el.textContent.trim() || el.getAttribute("aria-label") || el.tagName).slice(0, 60);
    const kind = String(el.className?.baseVal ?? el.className ?? "").split(" ")[0];
    return kind ? text + " (" + kind + ")" : text;
  };
  const boxesOf = (el) => {
    const boxes = [];
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (scrolls(style)) return boxes;
      if (clips(style) || /dialog|menu|listbox/.test(a.getAttribute("role") ?? "")) boxes.push(a);
    }
    return boxes;
  };
  const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  const past = (r, box) => Math.max(box.left - r.left, r.right - box.right, box.top - r.top, r.bottom - box.bottom);
  // A field's placeholder is text on screen too, drawn in the field's own font and cut by
  // its padding box.
  const measure = document.createElement("canvas").getContext("2d");
  const placeholderCut = (el, style) => {
    measure.font = [style.fontStyle, style.fontWeight, style.fontSize, style.fontFamily].join(" ");
    const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return measure.measureText(el.placeholder).width - room;
  };
  for (const el of document.querySelector(args[0]).querySelectorAll("*")) {
    if (el.closest('[aria-hidden="true"]')) continue;
    if (el.matches("input[placeholder], textarea[placeholder]") && el.placeholder && !el.value) {
      const style = getComputedStyle(el);
      const cut = placeholderCut(el, style);
      if (style.visibility === "visible" && el.clientWidth > 0 && cut > 1)
        found.push({ text: el.placeholder + " (placeholder)", cut: Math.round(cut) });
    }
    const ownText = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim());
    const control = el.matches("button, [role=menuitem], [role=option], input, label");
    if (!ownText && !control) continue;
    const style = getComputedStyle(el);
    const r = el.getBoundingClientRect();
    if (style.visibility !== "visible" || r.width === 0 || r.height === 0) continue;
    if (ownText && style.display !== "inline" && !scrolls(style)) {
      const wide = el.scrollWidth - el.clientWidth;
      const tall = clips(style) || style.textOverflow === "ellipsis" ? el.scrollHeight - el.clientHeight : 0;
      if (wide > 1 || tall > 2) found.push({ text: describe(el), cut: Math.max(wide, tall) });
    }
    const shown = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim());
    const rects = [r];
    for (const n of shown) {
      const range = document.createRange();
      range.selectNodeContents(n);
      rects.push(range.getBoundingClientRect());
    }
    for (const box of [...boxesOf(el), null]) {
      const b = box ? box.getBoundingClientRect() : view;
      const by = Math.max(...rects.map((rect) => past(rect, b)));
      if (by > 1) {
        found.push({ text: describe(el), past: box ? describe(box).slice(-40) : "window", by: Math.round(by) });
        break;
      }
    }
  }
  return found;`;

// A pointer click on the first shown element `xpath` finds, scrolled into its list's view
// first as the user scrolls to it.
async function clickByPointer(studio, xpath) {
  const el = await studio.driver.wait(
    async () => {
      for (const el of await studio.driver.findElements(By.xpath(xpath)))
        if (await el.isDisplayed()) return el;
      return false;
    },
    180000,
    `waiting for ${xpath}`,
  );
  await studio.driver.executeScript(
    'arguments[0].scrollIntoView({ block: "nearest" });',
    el,
  );
  await studio.driver.actions().move({ origin: el }).click().perform();
}

const quoted = (text) => JSON.stringify(text);
const withText = (text) => `normalize-space(.)=${quoted(text)}`;
const dialogShown = (title) =>
  `[...document.querySelectorAll('[role="dialog"]')].some((d) => d.textContent.includes(${quoted(title)}))`;

const menuGone = "!document.querySelector('[role=\"menu\"]')";
const dialogGone = "!document.querySelector('[role=\"dialog\"]')";
const clipShown = `${videoState("mode")} === "clip_preview"`;

let profile;
let studio;
let texts;

before(async () => {
  texts = await dictionaries();
  profile = await makeProfile();
  const source = await seedFolderAndMatch(profile);
  studio = await startStudio(profile);
  for (const [locationType, locationId] of [
    ["workspace", null],
    ["myFolder", "f1"],
  ]) {
    const saved = await studio.invoke("save_clip", {
      source,
      sourceDisplayName: "match.mp4",
      clipName: "Corner",
      startSec: 0,
      endSec: 1,
      pausePointSec: 0.5,
      createdAt: "2026-03-02T10:00:00.000Z",
      locationType,
      locationId,
      drawing: null,
      freezeDurationSec: 0,
      tracking: null,
    });
    assert.equal(saved.ok, true, JSON.stringify(saved.value));
  }
  // The saved clips are read by the next start-up load.
  await studio.driver.navigate().refresh();
  await enterStudio(studio);
});

after(async () => {
  await studio?.stop();
  await profile?.remove();
});

test("no text of the main screens and dialogs overflows in any language", async () => {
  // Each language's overflows, a text seen on several screens once.
  const found = {};
  const check = async (locale, screen, within) => {
    for (const o of await studio.evaluate(OVERFLOWS, within)) {
      const line = o.past
        ? `${o.text}: ${o.by} px past ${o.past}`
        : `${o.text}: ${o.cut} px cut`;
      const lines = (found[locale] ??= []);
      if (!lines.some((l) => l.endsWith(line)))
        lines.push(`${screen}: ${line}`);
    }
  };
  const escape = () => pressKey(studio, Key.ESCAPE);
  let t = texts.byLocale.en;
  for (const locale of texts.supportedLocales) {
    // The language is chosen in the profile dialog, reached from the account menu.
    await clickButtonByPointer(studio, t.profileMenu.accountMenuAria);
    await clickByPointer(
      studio,
      `//*[@role="menuitem"][${withText(t.profileMenu.editProfile)}]`,
    );
    await clickByPointer(
      studio,
      '//*[@role="dialog"]//button[@aria-haspopup="listbox"]',
    );
    await clickByPointer(
      studio,
      `//*[@role="option"][${withText(texts.localeDisplayNames[locale])}]`,
    );
    t = texts.byLocale[locale];
    await studio.waitFor(
      `document.documentElement.textContent.includes(${quoted(t.settings.sectionPreferences)})`,
    );
    await check(locale, "profile dialog", '[role="dialog"]');
    await escape();
    await studio.waitFor(dialogGone);
    await check(locale, "studio", "body");

    await clickButtonByPointer(studio, t.profileMenu.accountMenuAria);
    await studio.waitFor("document.querySelector('[role=\"menu\"]')");
    await check(locale, "account menu", '[role="menu"]');
    await escape();
    await studio.waitFor(menuGone);

    await clickButtonByPointer(studio, t.library.libraryOptionsAria);
    await studio.waitFor("document.querySelector('[role=\"menu\"]')");
    await check(locale, "library menu", '[role="menu"]');
    await escape();
    await studio.waitFor(menuGone);

    await clickButtonByPointer(
      studio,
      t.myFolders.folderOptionsAria,
      '[data-testid="my-folders"]',
    );
    await clickByPointer(
      studio,
      `//*[@role="menuitem"][${withText(t.myFolders.shareFolderMenuItem)}]`,
    );
    await studio.waitFor(dialogShown(t.myFolders.shareSelected));
    await check(locale, "share dialog", '[role="dialog"]');
    await escape();
    await studio.waitFor(dialogGone);

    await clickButtonByPointer(studio, t.athlete.createNewAthlete);
    await studio.waitFor("document.querySelector('[role=\"dialog\"]')");
    await check(locale, "athlete dialog", '[role="dialog"]');
    await escape();
    await studio.waitFor(dialogGone);

    await clickButtonByPointer(studio, t.library.libraryOptionsAria);
    await clickByPointer(
      studio,
      `//*[@role="menuitem"][${withText(t.library.selectClips)}]`,
    );
    await studio.waitFor(
      `document.querySelector(${quoted(`[aria-label="${t.library.cancelSelection}"]`)})`,
    );
    await check(locale, "clip selection", "body");
    await clickButtonByPointer(studio, t.library.cancelSelection);

    await clickButtonByPointer(studio, t.pinFolders.teamDashboard);
    await studio.waitFor("document.querySelector('[role=\"dialog\"]')");
    await check(locale, "team dashboard", '[role="dialog"]');
    await escape();
    await studio.waitFor(dialogGone);

    // The workspace's clip, opened from its row: the player, its controls and the timeline.
    await clickByPointer(studio, '//*[@data-clip-row]//*[@role="button"]');
    await studio.waitFor(
      `${clipShown} && ["ready", "playing", "paused"].includes(${videoState("status")})`,
    );
    await check(locale, "clip preview", "body");
    await clickButtonByPointer(studio, t.workspace.closeClip);
    await studio.waitFor(`!(${clipShown})`);
  }
  assert.deepEqual(found, {}, JSON.stringify(found, null, 1));
});
