// Types of what the TypeScript test configurations take from browser.mjs.
export const chromiumArgs: string[]
