// The backend of the end-to-end tests: the local account service (tools/account_service)
// in its test mode, in this process, with a data directory of its own.
//
//   const backend = await startBackend();  // backend.url for QUORVANE_TEST_BACKEND_URL
//   backend.requests                       // [{method, path, headers, body, status}]
//   backend.uploads                        // [{path, type, size}]
//   backend.shares                         // share id -> the stored share
//   backend.close();
//
// The e-mail code is always `backend.code`; `testSessionToken`, the session the harness
// keeps, is valid for "coach@e2e.test".
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  startAccountService,
  testSessionToken,
} from "../../tools/account_service/service.mjs";

export { testSessionToken };

/** The e-mail user the harness keeps signed in. */
export const emailUser = (email) => ({
  provider: "email",
  providerUserId: `email-${email}`,
  email,
  emailVerified: true,
  firstName: null,
  lastName: null,
  displayName: null,
  avatarUrl: null,
});

export async function startBackend() {
  // With the run's other files, so that a service never closed is cleaned up too.
  const dataDir = await mkdtemp(
    path.join(process.env.QUORVANE_TEST_ROOT ?? tmpdir(), "e2e-backend-"),
  );
  const service = await startAccountService({
    dataDir,
    test: true,
    print: () => {},
  });
  const close = service.close;
  service.close = async () => {
    await close();
    await rm(dataDir, { recursive: true, force: true });
  };
  return Object.defineProperty(service, "shares", {
    get: () => new Map(Object.entries(service.store.state.shares)),
  });
}
