import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { expect, test, vi } from "vitest";
import { FullMatchBrowser } from "./FullMatchBrowser";
import { FullMatchButton } from "./FullMatchButton";
import { FullMatchHandoffBanner } from "./FullMatchHandoffBanner";
import { useFullMatchStore } from "./fullMatchStore";

test("browse to Bayern, show all clubs, open a match and see the handoff for 6 s", async () => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  render(
    <>
      <FullMatchButton />
      <FullMatchBrowser />
      <FullMatchHandoffBanner />
    </>,
  );
  await user.click(screen.getByRole("button", { name: "Full Match Access" }));
  const dialog = screen.getByRole("dialog", { name: "Full Match Access" });
  expect(
    await within(dialog).findByRole("button", {
      name: /Riverside Town vs\. River Plate/,
      pressed: true,
    }),
  ).toBeInTheDocument();

  await user.type(within(dialog).getByRole("searchbox", { name: "Search country" }), "germ");
  await user.click(within(dialog).getByRole("button", { name: "Germany" }));
  await user.click(await within(dialog).findByRole("button", { name: /Show all clubs \(18\)/ }));
  expect(within(dialog).getByRole("button", { name: /VfL Bochum/ })).toHaveTextContent(
    "BOCVfL Bochum",
  );
  await user.click(within(dialog).getByRole("button", { name: "FC Bayern München" }));
  const first = await within(dialog).findByRole("button", {
    name: /FC Bayern München vs\. Borussia M'gladbach/,
  });
  expect(first).toHaveTextContent("Bundesliga · 10 May 2025");
  expect(first).toHaveTextContent("Full Match · 108 min");
  await user.click(within(dialog).getByRole("button", { name: "Open Match" }));
  expect(screen.queryByRole("dialog")).toBeNull();
  expect(screen.getByRole("status")).toHaveTextContent(
    "Mock handoff: vs Borussia M'gladbach (Sat, 10 May) would now open in Original Video mode.",
  );
  act(() => vi.advanceTimersByTime(6000));
  expect(screen.queryByRole("status")).toBeNull();
  vi.useRealTimers();
  useFullMatchStore.getState().close();
});
