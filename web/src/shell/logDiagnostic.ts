// The web UI's diagnostic trail: the console, and the diagnostics log the native side
// keeps. Logging never waits and never fails the caller.
import { invoke } from "./bridge";

export function logDiagnostic(message: string, data?: unknown): void {
  const line = data === undefined ? message : `${message} ${JSON.stringify(data)}`;
  console.info(`[Quorvane diagnostic] ${line}`);
  invoke("append_diagnostic_log", { line }).catch(() => {});
}
