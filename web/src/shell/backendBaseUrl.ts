// End-to-end tests point the page at a local stand-in of the backend; the program sets
// this only when it runs under automation.
declare global {
  interface Window {
    __quorvaneBackendBaseUrl?: string;
  }
}

/** The backend's base URL, a setting of the build. */
export function backendBaseUrl(): string {
  return window.__quorvaneBackendBaseUrl ?? __BACKEND_BASE_URL__;
}
