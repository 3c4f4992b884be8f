// The program sets this before the page's scripts run when the backend address differs
// from the build's: one given for the run (`--backend-url`, `QUORVANE_BACKEND_URL`, e.g.
// the local account service of `scripts/run.sh`) or an end-to-end test's stand-in.
declare global {
  interface Window {
    __quorvaneBackendBaseUrl?: string;
  }
}

/** The backend's base URL: the program's setting for this run, else the build's. */
export function backendBaseUrl(): string {
  return window.__quorvaneBackendBaseUrl ?? __BACKEND_BASE_URL__;
}
