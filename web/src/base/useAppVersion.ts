import { useEffect, useState } from "react";
import { appVersion } from "./shellServices";

/** The running program's version as the shell reports it; null until known or on failure. */
export function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let cancelled = false;
    appVersion().then(
      (value) => {
        if (!cancelled) setVersion(value);
      },
      () => {},
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return version;
}
