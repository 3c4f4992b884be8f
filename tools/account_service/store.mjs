// The account service's whole state in one JSON file of its data directory. Every change
// is written under a temporary name, flushed and renamed over the file, so a killed
// service leaves either the old state or the new one, never half of either; what such a
// kill left is removed at the next start.
import { mkdir, open, readdir, readFile, rename, rm } from "node:fs/promises";
import path from "node:path";

const emptyState = () => ({
  version: 1,
  accounts: {},
  sessions: {},
  challenges: {},
  teamMembers: {},
  shares: {},
  uploads: {},
});

/** Writes `data` to `file` so that readers see the old or the new content only. */
export async function writeFileAtomic(file, data) {
  const temporary = `${file}.tmp-${process.pid}-${Date.now()}`;
  const handle = await open(temporary, "w", 0o600);
  try {
    await handle.writeFile(data);
    await handle.sync();
  } catch (error) {
    await handle.close();
    await rm(temporary, { force: true });
    throw error;
  }
  await handle.close();
  try {
    await rename(temporary, file);
  } catch (error) {
    await rm(temporary, { force: true });
    throw error;
  }
  // The rename itself survives a power cut only once the directory is flushed.
  const dir = await open(path.dirname(file), "r");
  try {
    await dir.sync();
  } finally {
    await dir.close();
  }
}

// Whether process `pid` still runs (one of another user counts as running).
export function processRuns(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
}

/** The names in `dir`; none when it does not exist. */
export async function namesIn(dir) {
  try {
    return await readdir(dir);
  } catch (error) {
    if (error.code === "ENOENT") return [];
    throw error;
  }
}

/**
 * Removes the temporaries `pattern` matches in `dir` that a process no longer running left
 * (killed during a write); a running service's own are left alone. The pattern's first
 * group is the writer's process id.
 */
export async function removeStaleTemporaries(dir, pattern) {
  for (const name of await namesIn(dir)) {
    const match = pattern.exec(name);
    if (match && !processRuns(Number(match[1])))
      await rm(path.join(dir, name), { force: true });
  }
}

/**
 * The store of `dir` (created when missing). A missing state file is the empty state; a
 * file that cannot be read or parsed fails the opening, so it is never written over.
 */
export async function openStore(dir) {
  await mkdir(dir, { recursive: true, mode: 0o700 });
  const file = path.join(dir, "state.json");
  await removeStaleTemporaries(dir, /^state\.json\.tmp-(\d+)-\d+$/);
  let state;
  try {
    state = JSON.parse(await readFile(file, "utf8"));
  } catch (error) {
    if (error.code !== "ENOENT")
      throw new Error(
        `the state file ${file} cannot be read: ${error.message}`,
      );
    state = emptyState();
  }
  if (typeof state !== "object" || state === null || state.version !== 1)
    throw new Error(`the state file ${file} is not a state of this service`);
  state = { ...emptyState(), ...state };

  // Saves run one after another, each writing the state as it is when its turn comes.
  let queue = Promise.resolve();
  return {
    file,
    state,
    save() {
      const next = queue.then(() =>
        writeFileAtomic(file, JSON.stringify(state, null, 1) + "\n"),
      );
      queue = next.catch(() => {});
      return next;
    },
    /** Resolves once every save asked for so far has ended. */
    flush: () => queue,
  };
}
