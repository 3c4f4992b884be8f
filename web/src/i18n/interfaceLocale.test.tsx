import { act, render, screen } from "@testing-library/react";
import { nextDefaultClipName } from "./clipNames";
import { dictionaries } from "./dictionaries";
import {
  currentDictionary,
  interfaceLocale,
  setInterfaceLocale,
  useDictionary,
} from "./interfaceLocale";

function Prefix() {
  const dict = useDictionary();
  return <p>{dict.library.clipDefaultNamePrefix}</p>;
}

beforeEach(async () => {
  await setInterfaceLocale("en");
});

describe("interface language", () => {
  it("starts in English", () => {
    expect(interfaceLocale()).toBe("en");
    expect(currentDictionary()).toBe(dictionaries.en);
  });

  it("re-renders subscribed components when the language changes", async () => {
    render(<Prefix />);
    expect(screen.getByText("Clip")).toBeInTheDocument();
    await act(() => setInterfaceLocale("ja"));
    expect(screen.getByText("クリップ")).toBeInTheDocument();
    await act(() => setInterfaceLocale("hr"));
    expect(screen.getByText("Isječak")).toBeInTheDocument();
  });

  it("gives the dictionary of the moment to code outside components", async () => {
    await setInterfaceLocale("sl");
    const taken = currentDictionary().library.clipDefaultNamePrefix;
    expect(nextDefaultClipName([])).toBe("Posnetek 1");
    await setInterfaceLocale("pl");
    expect(currentDictionary()).toEqual(dictionaries.pl);
    expect(taken).toBe("Posnetek");
  });

  it("keeps the texts of the language before until a fetched one arrives, and the last choice wins", async () => {
    const first = setInterfaceLocale("cs");
    const second = setInterfaceLocale("ro");
    expect(interfaceLocale()).toBe("en");
    await Promise.all([first, second]);
    expect(interfaceLocale()).toBe("ro");
    expect(currentDictionary()).toEqual(dictionaries.ro);
  });

  it.each(["es", "EN", "", "xx-YY"])("treats the unsupported code %j as English", async (code) => {
    await setInterfaceLocale("da");
    await setInterfaceLocale(code);
    expect(interfaceLocale()).toBe("en");
  });
});
