import { afterEach, describe, expect, it, vi } from "vitest";

const invoke = vi.fn();
vi.mock("./bridge", () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

import { logDiagnostic } from "./logDiagnostic";

afterEach(() => vi.restoreAllMocks());

describe("logDiagnostic", () => {
  it.each([
    [
      "an error passed as message and name",
      "[appUpdate] check() failed",
      { message: "x", name: "Error" },
      '[appUpdate] check() failed {"message":"x","name":"Error"}',
    ],
    ["no data", "[voice] started", undefined, "[voice] started"],
    ["null data", "[voice] sample", null, "[voice] sample null"],
    ["an empty line", "", undefined, ""],
  ])("%s", (_name, message, data, line) => {
    invoke.mockReset().mockResolvedValue(null);
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    logDiagnostic(message, data);
    expect(info).toHaveBeenCalledWith(`[Quorvane diagnostic] ${line}`);
    expect(invoke).toHaveBeenCalledWith("append_diagnostic_log", { line });
  });

  it("carries on when the log cannot be written or the data cannot be serialised", async () => {
    invoke.mockReset().mockRejectedValue("Could not open diagnostic log: Permission denied");
    vi.spyOn(console, "info").mockImplementation(() => {});
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(() => logDiagnostic("[appUpdate] odd", cyclic)).not.toThrow();
    expect(invoke.mock.calls[0][1].line).toMatch(/^\[appUpdate\] odd /);
    await Promise.resolve();
  });
});
