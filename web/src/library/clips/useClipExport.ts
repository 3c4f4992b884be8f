import { useEffect, useRef, useState } from "react";
import { exportCommands } from "../../libraryData/exportCommands";
import type { ClipItem } from "../../libraryData/libraryTypes";

export const EXPORTED_SHOWN_MS = 2000;
const FALLBACK_FAILURE = "Video export failed. Please try again.";

export type RowExportState = "idle" | "exporting" | "exported";

/** The single-clip export of a row: save dialog, copy, and the texts the menu shows. */
export function useClipExport(clip: ClipItem, closeMenu: () => void) {
  const [state, setState] = useState<RowExportState>("idle");
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, []);

  const start = async () => {
    if (running.current) return;
    running.current = true;
    setError(null);
    setState("exporting");
    try {
      const destination = await exportCommands.chooseDestination(clip);
      if (destination === null) {
        if (mounted.current) setState("idle");
        return;
      }
      await exportCommands.exportClip(clip, destination);
      if (!mounted.current) return;
      setState("exported");
      timer.current = setTimeout(() => {
        timer.current = null;
        setState("idle");
        closeMenu();
      }, EXPORTED_SHOWN_MS);
    } catch (failure) {
      if (!mounted.current) return;
      setState("idle");
      setError(typeof failure === "string" && failure.trim() !== "" ? failure : FALLBACK_FAILURE);
    } finally {
      running.current = false;
    }
  };

  return { state, error, start };
}
