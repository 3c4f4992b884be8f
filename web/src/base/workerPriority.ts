// The page's workers do work the user waits for less than for the page itself: the native
// side puts their threads below the page's, so the page gets a core first on a busy machine.
import { invoke } from "./bridge";

/** Lowers the priority of every worker thread the page has started so far. */
export function lowerWorkerPriority(): void {
  invoke("lower_worker_priority").catch(() => undefined);
}
