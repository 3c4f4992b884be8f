// What the routes share: refusals, own-entry look-ups and the token hash the store keeps.
import { createHash } from "node:crypto";

export class HttpError extends Error {
  constructor(status, code) {
    super(code);
    this.status = status;
    this.code = code;
  }
}

/** Fails a request with `status` and the reply {error: code}. */
export const refuse = (status, code) => {
  throw new HttpError(status, code);
};

/** Tokens and codes are stored only as this hash. */
export const hashToken = (token) =>
  createHash("sha256").update(token).digest("hex");

/** `record[key]` when it is the record's own entry: ids from requests never reach the prototype. */
export const own = (record, key) =>
  typeof key === "string" && Object.hasOwn(record, key)
    ? record[key]
    : undefined;

/** A non-blank text of sensible length. */
export const isText = (v) =>
  typeof v === "string" && v.trim() !== "" && v.length <= 500;
