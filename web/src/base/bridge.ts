// The one place in the web UI that talks to the native side. Commands and shell services
// are posted as JSON text to script message handlers that answer with the JSON text of
// {ok, value}, as the message of the promise's rejection; events and channel messages arrive through
// `window.__quorvaneBridge`, which the native side calls.
import { assetUrl } from "./assetUrl";

type Envelope = { ok: boolean; value: unknown };

// Every envelope's text begins so: {"ok":true,... or {"ok":false,...
const ENVELOPE_START = '{"ok":';

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}

/** The deepest nesting the native reader takes; the request object itself is level 0. */
export const MAX_REQUEST_DEPTH = 128;

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __quorvaneBridge?: {
      event(name: string, payload: unknown): void;
      channel(id: number, message: unknown): void;
    };
    __quorvane?: { invoke: typeof invoke; listen: typeof listen; assetUrl: typeof assetUrl };
  }
}

type Listener = (payload: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
const channels = new Map<number, (message: unknown) => void>();
let nextChannelId = 1;

/** A per-call channel: pass it as a command argument; messages arrive in order. */
export class Channel<T = unknown> {
  readonly id: number;
  constructor(onMessage: (message: T) => void) {
    this.id = nextChannelId++;
    channels.set(this.id, onMessage as (message: unknown) => void);
  }
  close(): void {
    channels.delete(this.id);
  }
}

function handler(name: string): MessageHandler {
  const found = window.webkit?.messageHandlers?.[name];
  if (!found) throw new Error("The native bridge is not available.");
  return found;
}

function encodeArgs(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    out[key] = value instanceof Channel ? value.id : value;
  }
  return out;
}

// Why a value cannot travel as JSON (a function would silently vanish, a cycle or nesting
// past the native limit would be refused there), or nothing when it can.
function unsendable(value: unknown, depth: number, ancestors: Set<object>): string | undefined {
  if (typeof value === "function" || typeof value === "symbol") {
    return `it holds a ${typeof value} value.`;
  }
  if (typeof value !== "object" || value === null) return undefined;
  if (depth > MAX_REQUEST_DEPTH) {
    return `it is nested more than ${MAX_REQUEST_DEPTH} levels deep.`;
  }
  if (ancestors.has(value)) return "it refers to itself.";
  ancestors.add(value);
  const children = Array.isArray(value) ? value : Object.values(value);
  for (const child of children) {
    const reason = unsendable(child, depth + 1, ancestors);
    if (reason) return reason;
  }
  ancestors.delete(value);
  return undefined;
}

function requestText(message: Record<string, unknown>): string {
  const reason = unsendable(message, 0, new Set());
  if (reason) throw `The request cannot be sent: ${reason}`;
  try {
    return JSON.stringify(message);
  } catch (error) {
    throw `The request cannot be sent: ${error instanceof Error ? error.message : String(error)}`;
  }
}

async function post(name: string, message: Record<string, unknown>): Promise<unknown> {
  const text = requestText(message);
  let reply: unknown;
  try {
    reply = await handler(name).postMessage(text);
  } catch (error) {
    // The native side sends the envelope as the message of an error reply, a road that
    // needs no script values on its side; any other failure is WebKit's own.
    const message = error instanceof Error ? error.message : String(error);
    if (!message.startsWith(ENVELOPE_START)) throw message;
    reply = message;
  }
  if (typeof reply !== "string" || !reply.startsWith(ENVELOPE_START)) {
    throw "The native side answered something other than JSON text.";
  }
  const envelope = JSON.parse(reply) as Envelope;
  if (envelope.ok) return envelope.value;
  throw envelope.value;
}

/** Calls a native command; rejects with the command's failure value (usually a text). */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return post("quorvane", { cmd, args: encodeArgs(args) }) as Promise<T>;
}

/** Calls one of the shell's own services (dialogs, version, window, links, restart). */
export function shellService<T = unknown>(
  op: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return post("quorvaneShell", { op, args: encodeArgs(args) }) as Promise<T>;
}

/** Listens to a native event; the returned function stops listening at once. */
export function listen<T = unknown>(name: string, handler: (payload: T) => void): () => void {
  const set = listeners.get(name) ?? new Set<Listener>();
  listeners.set(name, set);
  const listener = handler as Listener;
  set.add(listener);
  return () => {
    set.delete(listener);
  };
}

window.__quorvaneBridge = {
  event(name, payload) {
    for (const listener of [...(listeners.get(name) ?? [])]) listener(payload);
  },
  channel(id, message) {
    channels.get(id)?.(message);
  },
};
window.__quorvane = { invoke, listen, assetUrl };
