import { invoke } from "./bridge";

/** One diagnostic line: to the console and appended to the diagnostics log. */
export function logDiagnostic(message: string, data?: unknown): void {
  const line = data === undefined ? message : `${message} ${JSON.stringify(data)}`;
  console.info(`[Quorvane diagnostic] ${line}`);
  invoke("append_diagnostic_log", { line }).catch(() => {});
}
