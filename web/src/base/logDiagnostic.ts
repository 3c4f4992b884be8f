// A trail of diagnostic lines that outlives the run: each goes to the console and, with a
// time stamp the native side adds, to diagnostics.log. Logging never waits and never fails
// the caller.
import { invoke } from "./bridge";

export const DIAGNOSTIC_TAG = "[Quorvane diagnostic] ";

function dataText(data: unknown): string {
  try {
    return String(JSON.stringify(data));
  } catch (error) {
    return String(error instanceof Error ? error.message : error);
  }
}

/** Logs `message`, followed by a blank and the JSON text of `data` when data is given. */
export function logDiagnostic(message: string, data?: unknown): void {
  const line = data === undefined ? message : `${message} ${dataText(data)}`;
  console.info(DIAGNOSTIC_TAG + line);
  invoke("append_diagnostic_log", { line }).catch(() => {});
}
