// Every request to the backend service has two time limits: one until its answer begins
// (a backend that accepts the connection and never answers), one for the whole exchange,
// body included. Past either the request fails like one that could not be sent.

/** Until the reply's status and headers have arrived. */
export const BACKEND_ANSWER_LIMIT_MS = 5_000;
/** For the whole request, reading the reply's body included. */
export const BACKEND_TOTAL_LIMIT_MS = 20_000;

/** `fetch` with the backend's time limits. */
export async function backendFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const controller = new AbortController();
  const abort = () =>
    controller.abort(new DOMException("The backend did not answer", "TimeoutError"));
  const answerTimer = setTimeout(abort, BACKEND_ANSWER_LIMIT_MS);
  // Left running: once the body has been read an abort no longer changes anything.
  setTimeout(abort, BACKEND_TOTAL_LIMIT_MS);
  try {
    return await fetch(url, { ...init, signal: controller.signal });
  } finally {
    clearTimeout(answerTimer);
  }
}
