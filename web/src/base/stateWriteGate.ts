// A state file is written back whole. When its start-up read failed (the file exists but
// could not be read) the store only holds defaults, and writing them would replace what the
// user had; so whole-state writes wait for a read that succeeded.

export type StateWriteGate = {
  /** Marks the result of a read of the stored file. */
  loaded: (ok: boolean) => void;
  /** Runs the write when a read has succeeded; answers whether it ran. */
  write: (run: () => void) => boolean;
  isOpen: () => boolean;
};

export function createStateWriteGate(name: string): StateWriteGate {
  let open = false;
  return {
    loaded: (ok) => {
      if (ok) open = true;
    },
    write: (run) => {
      if (!open) {
        console.warn(`[${name}] not saved: the stored state has not been read successfully`);
        return false;
      }
      run();
      return true;
    },
    isOpen: () => open,
  };
}
