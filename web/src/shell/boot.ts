import { useEffect, useState } from "react";
import { initialAthletesLoad } from "../libraryData/athleteStore";
import { initialLibraryLoad } from "../libraryData/initialLibraryLoad";
import { restoreMasterVideoSession } from "../player/openFlow";
import { initialProfileLoad } from "../profile/profileStore";

export const BOOT_LOAD_LIMIT_MS = 8000;
export const SPLASH_MINIMUM_MS = 500;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Runs the start-up loads together and ends when all have ended or the limit has passed,
 * but not before the splash minimum. Loads still running go on and fill their stores later.
 */
export async function runBoot(loads: Array<() => Promise<void>>): Promise<void> {
  const started = performance.now();
  const all = Promise.all(loads.map((load) => load().catch(() => {})));
  await Promise.race([all, delay(BOOT_LOAD_LIMIT_MS)]);
  const remaining = SPLASH_MINIMUM_MS - (performance.now() - started);
  if (remaining > 0) await delay(remaining);
}

export const bootLoads = [
  initialLibraryLoad,
  initialProfileLoad,
  initialAthletesLoad,
  restoreMasterVideoSession,
];

export function useAppBootstrap(loads: Array<() => Promise<void>> = bootLoads): boolean {
  const [booted, setBooted] = useState(false);
  useEffect(() => {
    let cancelled = false;
    void runBoot(loads).then(() => {
      if (!cancelled) setBooted(true);
    });
    return () => {
      cancelled = true;
    };
    // The boot runs once per mount.
  }, []);
  return booted;
}
