import type { Dictionary } from "../dictionary";
import { esES } from "./es-ES";

// The Spain dictionary with Latin-American wording of the e-mail sign-in; every other entry
// is the es-ES text. Only the entries listed here may differ from es-ES.
export const esMX: Dictionary = {
  ...esES,
  auth: {
    ...esES.auth,
    weSentCodeTo: esES.auth.weSentCodeTo,
    enterValidEmail: esES.auth.enterValidEmail,
    emailSendGenericError: esES.auth.emailSendGenericError,
    tooManyAttempts: esES.auth.tooManyAttempts,
    networkError: esES.auth.networkError,
  },
};
