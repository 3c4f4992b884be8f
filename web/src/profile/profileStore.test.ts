import { eventually } from "../testWaits";
import { beforeEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("../base/bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

async function freshStore() {
  vi.resetModules();
  return import("./profileStore");
}

const saves = () => invoke.mock.calls.filter(([cmd]) => cmd === "save_profile_state");

describe("profile store", () => {
  beforeEach(() => {
    invoke.mockReset();
    invoke.mockResolvedValue(undefined);
  });

  it("takes the stored profile and replaces an unsupported language with English", async () => {
    invoke.mockResolvedValueOnce({
      firstName: "Ana",
      lastName: "Kos",
      avatarPath: null,
      language: "EN",
      languageSelected: true,
    });
    const { initialProfileLoad, useProfileStore } = await freshStore();
    await initialProfileLoad();
    const s = useProfileStore.getState();
    expect([s.firstName, s.lastName, s.avatarPath, s.language, s.languageSelected]).toEqual([
      "Ana",
      "Kos",
      undefined,
      "en",
      true,
    ]);
    expect(saves()).toHaveLength(0);
  });

  it("writes the whole record after each change once the profile was read", async () => {
    invoke.mockResolvedValueOnce({
      firstName: "Ana",
      lastName: "Kos",
      avatarPath: "/data/Profile/avatar.png",
      language: "de",
      languageSelected: false,
    });
    const { initialProfileLoad, useProfileStore } = await freshStore();
    await initialProfileLoad();
    useProfileStore.getState().completeLanguageSelection("hr");
    expect(useProfileStore.getState().justSelectedLanguage).toBe(true);
    expect(saves().at(-1)?.[1]).toEqual({
      state: {
        firstName: "Ana",
        lastName: "Kos",
        avatarPath: "/data/Profile/avatar.png",
        language: "hr",
        languageSelected: true,
      },
    });
  });

  it.each([
    ["its content is unreadable", "expected value at line 1 column 1", 2],
    ["it is cut short", "EOF while parsing an object at line 3 column 2", 2],
    ["the file cannot be read at all", "Permission denied", 0],
    ["a directory stands in its place", "Is a directory", 0],
  ])(
    "after a failed read because %s, saves go on only over unreadable content",
    async (_n, why, count) => {
      invoke.mockRejectedValueOnce(`Could not read profile data: ${why}`);
      const { initialProfileLoad, useProfileStore } = await freshStore();
      await initialProfileLoad();
      useProfileStore.getState().completeLanguageSelection("de");
      useProfileStore.getState().setName("A", "B");
      expect(useProfileStore.getState().language).toBe("de");
      expect(saves()).toHaveLength(count);
      if (count > 0) {
        expect(saves().at(-1)?.[1]).toEqual({
          state: {
            firstName: "A",
            lastName: "B",
            avatarPath: null,
            language: "de",
            languageSelected: true,
          },
        });
      }
      const { useStoredStateNoticeStore } = await import("../base/storedState");
      expect(useStoredStateNoticeStore.getState().notices).toEqual([
        {
          name: "profile",
          kind: count > 0 ? "keptAside" : "unreadable",
          failure: `Could not read profile data: ${why}`,
        },
      ]);
    },
  );

  it("keeps a change made while the read was still out and writes it when the read lands", async () => {
    let answer: (value: unknown) => void = () => {};
    invoke.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    const { initialProfileLoad, useProfileStore } = await freshStore();
    const loading = initialProfileLoad();
    useProfileStore.getState().completeLanguageSelection("fr");
    expect(saves()).toHaveLength(0);
    answer({
      firstName: "Ana",
      lastName: "Kos",
      avatarPath: null,
      language: "en",
      languageSelected: false,
    });
    await loading;
    const s = useProfileStore.getState();
    expect([s.firstName, s.language, s.languageSelected]).toEqual(["Ana", "fr", true]);
    expect(saves().at(-1)?.[1]).toMatchObject({
      state: { firstName: "Ana", language: "fr", languageSelected: true },
    });
  });

  it("switches the dictionaries with the language", async () => {
    const { useProfileStore } = await freshStore();
    const { currentDictionary } = await import("../i18n");
    useProfileStore.getState().setLanguage("de");
    const { dictionaries } = await import("../i18n/dictionaries");
    await eventually(() => expect(currentDictionary()).toEqual(dictionaries.de));
  });
});
