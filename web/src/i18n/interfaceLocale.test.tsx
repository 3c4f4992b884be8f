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

beforeEach(() => setInterfaceLocale("en"));

describe("interface language", () => {
  it("starts in English", () => {
    expect(interfaceLocale()).toBe("en");
    expect(currentDictionary()).toBe(dictionaries.en);
  });

  it("re-renders subscribed components when the language changes", () => {
    render(<Prefix />);
    expect(screen.getByText("Clip")).toBeInTheDocument();
    act(() => setInterfaceLocale("ja"));
    expect(screen.getByText("クリップ")).toBeInTheDocument();
    act(() => setInterfaceLocale("hr"));
    expect(screen.getByText("Isječak")).toBeInTheDocument();
  });

  it("gives the dictionary of the moment to code outside components", () => {
    setInterfaceLocale("sl");
    const taken = currentDictionary().library.clipDefaultNamePrefix;
    expect(nextDefaultClipName([])).toBe("Posnetek 1");
    setInterfaceLocale("pl");
    expect(currentDictionary()).toBe(dictionaries.pl);
    expect(taken).toBe("Posnetek");
  });

  it.each(["es", "EN", "", "xx-YY"])("treats the unsupported code %j as English", (code) => {
    setInterfaceLocale("da");
    setInterfaceLocale(code);
    expect(interfaceLocale()).toBe("en");
  });
});
