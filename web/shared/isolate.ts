// Texts that other people choose (player, room and map names, chat lines) put into the page's own
// sentences. Such a text may hold direction marks (a user name may end in a right-to-left
// override): unisolated, they turn the sentence's own words after it around. Wrapped in a first
// strong isolate (U+2068 ... U+2069) the text keeps its own direction inside, and the words around
// it stay as they are, in the page and in plain-text places such as desktop notifications alike.

const isolateMarks = /[\u2066-\u2069]/g

/**
 * `text` isolated for a sentence. Isolate marks of its own are dropped first: a stray closing
 * mark would end the isolate early and an opening one would keep it open past its end.
 */
export function isolate(text: string): string {
  return `\u2068${text.replace(isolateMarks, '')}\u2069`
}
