// What the local-run window test reads from the launcher's window, and how it stops and starts the
// run as a person does: the run command's settings (scripts/lib/local-run.sh), the window's
// screenshots, the figures of the statistics, replays and map pages and the friends rail, the
// launcher quit through its window or ended from outside.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { mainWindowOf, processBelow, x } from './desktop.mjs';
import { pageOf } from './stack.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

/** The run command's stand-in settings for a data folder, read from the one place that defines them. */
export function localRunSettings(folder) {
  const read = (name) => execFileSync('bash', ['-c', `. scripts/lib/local-run.sh && local_service_args "$1" && printf '%s\\n' "\${${name}[@]}"`, 'bash', folder], {
    cwd: path.resolve(here, '../..'), encoding: 'utf8',
  }).split('\n').filter(Boolean);
  return { serviceFlags: read('local_service_args'), engineEnv: Object.fromEntries(read('local_engine_env').map((entry) => entry.split(/=(.*)/s).slice(0, 2))) };
}

/** Saves the window's picture as `<folder>/<name>.png` once the page's fonts are in. */
export async function shootWindow(driver, launcher, folder, name) {
  await driver.execute('return document.fonts.ready.then(() => true)');
  // Let the last change paint.
  await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)))');
  x('import', '-window', await mainWindowOf(driver, launcher), path.join(folder, `${name}.png`));
}

/** Follows the link under `scope` whose text is `text`, as a click does; waits for the route `path`. */
async function follow(driver, scope, text, path) {
  await driver.waitFor(() => driver.execute(`const link = [...document.querySelectorAll(arguments[0] + ' a')].find((a) => a.textContent.trim() === arguments[1]);
    if (link) link.click(); return !!link`, [scope, text]), `the link ${text}`);
  await driver.waitFor(async () => (await pageOf(driver).path()) === path, `the page ${path}`);
}

/** The own statistics page (the Stats tab) as it reads once its `games` games are listed and its
 * summary is in (the last answer it asks for; it brings the time played): its cards, its form
 * strip and most played maps, and its table's rows. */
export async function statisticsFigures(driver, games) {
  await follow(driver, '.desk-tabs', 'Stats', '/stats');
  await driver.waitFor(() => driver.execute(`return document.querySelectorAll('.stats-page .games-table tr[data-game]').length === arguments[0]
    && !!document.querySelector('.stats-page .stat-card[data-card=time]')`, [games]), `the statistics listing ${games} games with the summary`, 20000);
  return driver.execute(`const page = document.querySelector('.stats-page');
    const text = (el) => el?.textContent.replace(/\\s+/g, ' ').trim() ?? null;
    return {
      cards: [...page.querySelectorAll('.stat-card')].map((card) => [card.dataset.card, text(card.querySelector('.hint')), text(card.querySelector('strong'))]),
      form: text(page.querySelector('.form-strip')),
      topMaps: [...page.querySelectorAll('.top-maps li')].map(text),
      rows: [...page.querySelectorAll('.games-table tr[data-game]')].map((row) => ({
        game: row.dataset.game,
        cells: [...row.cells].map(text),
        computer: [...row.querySelectorAll('.computer-player')].map(text),
        replay: !!row.querySelector('td.end button'),
      })),
    }`);
}

/** Library → Replays as it reads once its `count` replays are listed. */
export async function replayRows(driver, count) {
  await follow(driver, '.desk-tabs', 'Library', '/maps');
  await follow(driver, '.page nav.tabs', 'Replays', '/replays');
  await driver.waitFor(() => driver.execute('return document.querySelectorAll(".replay-row").length === arguments[0]', [count]),
    `the replay list of ${count}`, 20000);
  return driver.execute(`return [...document.querySelectorAll('.replay-row')].map((row) =>
    ({ game: row.dataset.game, text: row.textContent.replace(/\\s+/g, ' ').trim() }))`);
}

/** The map library's card of a map (its "{n} plays") and the map's details in the dialog that
 * choosing the card opens; the dialog is closed again. */
export async function mapFigures(driver, mapName) {
  if ((await pageOf(driver).path()) !== '/maps') await follow(driver, '.desk-tabs', 'Library', '/maps');
  const cardOf = `[...document.querySelectorAll('.library-card')].find((c) => c.querySelector('.library-card-body')?.textContent.includes(arguments[0]))`;
  await driver.waitFor(() => driver.execute(`const card = ${cardOf}; if (card) card.click(); return !!card`, [mapName]), `the card of ${mapName}`);
  const card = await driver.execute(`return ${cardOf}.textContent.match(/\\b\\d[\\d,]* plays?\\b/)?.[0] ?? null`, [mapName]);
  const dialog = `[...document.querySelectorAll('.modal')].find((m) => m.getAttribute('aria-label') === arguments[0])`;
  const facts = await driver.waitFor(() => driver.execute(`const dl = ${dialog}?.querySelector('.library-facts');
    return dl && Object.fromEntries([...dl.querySelectorAll('dt')].map((dt) => [dt.textContent.trim(), dt.nextElementSibling.textContent.trim()]))`, [mapName]),
  `the details of ${mapName}`);
  await driver.execute(`${dialog}.querySelector('.modal-head button').click(); return true`, [mapName]);
  await driver.waitFor(() => driver.execute(`return !${dialog}`, [mapName]), `the details of ${mapName} closed`);
  return { card, facts };
}

/** The friends rail: its mutual friends' names, or with a conversation open its lines as
 * "name: text" (the clock left out). */
export const railFriends = (driver) => driver.execute(`return [...document.querySelectorAll('.rail-friend .rail-name')].map((el) => el.textContent.trim())`);
export const conversationLines = (driver) => driver.execute(`return [...document.querySelectorAll('.rail-chat .chat-line')]
  .map((line) => line.textContent.replace(/^\\s*\\[[^\\]]*\\]/, '').replace(/\\s+/g, ' ').trim())`);

/** Opens the conversation with the friend `name` in the rail, as a click on his row does. */
export async function openConversation(driver, name) {
  await driver.waitFor(async () => (await railFriends(driver)).includes(name), `${name} among the friends in the rail`);
  await driver.execute(`[...document.querySelectorAll('.rail-friend-open')].find((b) => b.querySelector('.rail-name').textContent.trim() === arguments[0]).click()`, [name]);
  await driver.waitFor(() => pageOf(driver).exists('.rail-chat'), 'the conversation in the rail');
}

/** The user's line, typed into the rail's conversation and sent; waits until the friend's
 * `socket` has it and the rail shows it. */
export async function userWrites(driver, socket, text) {
  const page = pageOf(driver);
  await page.typeInto('.rail-chat .chat-input input', text);
  await page.click('.rail-chat .chat-input button[type=submit]');
  await driver.waitFor(() => socket.messages.some((m) => m.channel_message && JSON.parse(m.channel_message.content).text === text), `"${text}" at the friend`);
  await driver.waitFor(async () => (await conversationLines(driver)).some((line) => line.endsWith(`: ${text}`)), `"${text}" in the rail`);
}

/** The friend's line, sent on his `socket` as a player's client sends it; waits for the
 * service's answer and for the line in the rail. */
export async function rivalWrites(driver, socket, channelId, text) {
  const answer = await socket.request({ channel_message_send: { channel_id: channelId, content: JSON.stringify({ text }) } });
  if (!answer.channel_message_ack) throw new Error(`the message was refused: ${JSON.stringify(answer)}`);
  await driver.waitFor(async () => (await conversationLines(driver)).some((line) => line.endsWith(`: ${text}`)), `"${text}" in the rail`);
}

/** Whether process `pid` has ended (a child not yet reaped counts as ended). */
function ended(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
  } catch {
    return true;
  }
}

/** Closes the window through its close button and the question it asks: "Quit QELM80Z". Waits
 * until the launcher's process has ended. */
export async function quitThroughWindow(driver, launcher) {
  const pid = processBelow(driver.child.pid, launcher);
  const page = pageOf(driver);
  await page.click('.win-close');
  await driver.waitFor(() => driver.execute(`return [...document.querySelectorAll('.modal-actions button')].some((b) => b.textContent.trim() === 'Quit QELM80Z')`),
    'the close question');
  // The launcher may end before it answers the click.
  await page.clickButton('.modal-actions', 'Quit QELM80Z').catch(() => undefined);
  await driver.waitFor(() => ended(pid), 'the launcher ended', 20000);
}

/** Ends the launcher's process with `signal` from outside, as a closed terminal or Ctrl+C in the
 * run command's does; waits until it has ended. */
export async function endLauncher(driver, launcher, signal) {
  const pid = processBelow(driver.child.pid, launcher);
  process.kill(pid, signal);
  await driver.waitFor(() => ended(pid), 'the launcher ended', 20000);
}
