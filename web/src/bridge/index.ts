// The one way page code reaches the core and the window's translation instance.
export { SERIALIZE_TO_IPC_FN, invoke, transformCallback, Channel, Resource } from "./core";
export type { ChannelDelivery } from "./core";
export { listen, emit } from "./event";
export type { ShellEvent, EventHandler, UnlistenFn } from "./event";
export { platform } from "./platform";
export type { InvokeArgs, PageInterface } from "./page-interface";
export { i18n, changeLanguage, languages } from "../i18n/instance";
export type { Language, LanguageCode } from "../i18n/instance";
