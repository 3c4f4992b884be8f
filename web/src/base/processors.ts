// The processors this program may run on. The engine counts every processor of the
// machine, whatever the process is confined to; the native side injects the count of its
// own affinity, which the page's process shares, before any script of the page runs.

declare global {
  interface Window {
    __quorvaneProcessors?: number;
  }
}

export function usableProcessors(): number {
  const machine = globalThis.navigator?.hardwareConcurrency;
  const injected = globalThis.window?.__quorvaneProcessors;
  const counts = [machine, injected].filter(
    (n): n is number => typeof n === "number" && Number.isInteger(n) && n > 0,
  );
  return counts.length > 0 ? Math.min(...counts) : 2;
}
