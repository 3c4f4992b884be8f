import type { Dictionary } from "../dictionary";
import { esES } from "./es-ES";

// The Spain dictionary with Latin-American wording of the e-mail sign-in; every other entry
// is the es-ES text. Only the entries listed here may differ from es-ES.
export const esMX: Dictionary = {
  ...esES,
  auth: {
    ...esES.auth,
    weSentCodeTo: "Enviamos un código de 6 dígitos a:",
    enterValidEmail: "Ingresa un correo electrónico válido.",
    emailSendGenericError: "No pudimos enviar el código. Intenta de nuevo.",
    tooManyAttempts: "Demasiados intentos. Pide un código nuevo.",
    networkError: "Tenemos problemas de conexión. Revisa tu conexión e intenta de nuevo.",
  },
};
