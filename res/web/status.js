// The status page: asks the endpoint's API every few seconds and redraws the
// hosts in place. Every text is set as text, never as markup, so a host's
// name or description shows as it is written.
'use strict';

const REFRESH_MS = 5000;
const FIGURES_MS = 60000;
const SVG = 'http://www.w3.org/2000/svg';
const COLUMNS = [['status', 'Status'], ['host', 'Host'], ['since', 'Since'], ['rtt', 'RTT'],
  ['loss', 'Loss'], ['day', 'Up 24 h'], ['month', 'Up 30 d'], ['spark', 'Recent']];

let figures = new Map();
let figuresAsked = 0;
let lastStatus = null;

function keyOf(host) {
  return [host.name, host.port, host.protocol].join('\n');
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function milliseconds(value) {
  if (value === null || value === undefined) return '–';
  return (value < 1 ? value.toFixed(3) : value < 10 ? value.toFixed(2) : value < 100 ? value.toFixed(1) : Math.round(value)) + ' ms';
}

function percent(value) {
  return value === null || value === undefined ? '–' : value.toFixed(value === 100 ? 0 : 2) + ' %';
}

// Round trips as a line scaled to the largest; unanswered checks as red dots below.
function sparkline(recent) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 92 24');
  svg.setAttribute('role', 'img');
  const answered = recent.filter((c) => c.rtt_ms !== null);
  svg.setAttribute('aria-label', answered.length + ' of the last ' + recent.length + ' checks answered');
  if (recent.length === 0) return svg;
  const step = recent.length > 1 ? 88 / (recent.length - 1) : 0;
  const top = Math.max(...answered.map((c) => c.rtt_ms), 0.001);
  const points = [];
  recent.forEach((check, i) => {
    const x = 2 + i * step;
    if (check.rtt_ms !== null && check.good) {
      points.push(x.toFixed(1) + ',' + (19 - (check.rtt_ms / top) * 16).toFixed(1));
      return;
    }
    const miss = document.createElementNS(SVG, 'circle');
    miss.setAttribute('class', 'miss');
    miss.setAttribute('cx', x.toFixed(1));
    miss.setAttribute('cy', '21.5');
    miss.setAttribute('r', '2');
    svg.appendChild(miss);
  });
  const line = document.createElementNS(SVG, 'polyline');
  line.setAttribute('points', points.join(' '));
  svg.appendChild(line);
  return svg;
}

function stateOf(host) {
  if (host.good) return 'up';
  if (host.failing) return 'down';
  return 'idle';
}

function figureCell(area, label, text) {
  const cell = element('span', area, text);
  cell.dataset.label = label;
  return cell;
}

function hostRow(host, figure, groupedBy) {
  const row = element('li', stateOf(host));
  row.dataset.host = host.name;
  row.appendChild(element('span', 'status', host.status || 'Not checked yet'));
  const about = element('div', 'host');
  const service = host.port !== null ? ':' + host.port + ' (' + host.protocol + ')' : '';
  about.appendChild(element('div', 'name', host.name + service));
  if (host.description) about.appendChild(element('div', 'desc', host.description));
  if (host.paused) about.appendChild(element('span', 'tag paused', 'alerts paused'));
  const labels = figure ? figure.labels : {};
  for (const name of Object.keys(labels).sort()) {
    if (name !== groupedBy) about.appendChild(element('span', 'tag', name + '=' + labels[name]));
  }
  row.appendChild(about);
  row.appendChild(element('span', 'since', host.since || ''));
  row.appendChild(figureCell('rtt', 'RTT', milliseconds(host.last_rtt_ms)));
  row.appendChild(figureCell('loss', 'Loss', percent(host.loss_percent)));
  row.appendChild(figureCell('day', 'Up 24 h', percent(figure ? figure.uptime_24h_percent : null)));
  row.appendChild(figureCell('month', 'Up 30 d', percent(figure ? figure.uptime_30d_percent : null)));
  const spark = element('span', 'spark');
  spark.appendChild(sparkline(figure ? figure.recent : []));
  row.appendChild(spark);
  return row;
}

// Hosts are grouped by their "site" label where any host has one, else by the
// first label name in alphabetical order; those without it come last.
function groupingLabel(hosts) {
  const names = new Set();
  for (const host of hosts) {
    const figure = figures.get(keyOf(host));
    if (figure) Object.keys(figure.labels).forEach((name) => names.add(name));
  }
  if (names.has('site')) return 'site';
  return [...names].sort()[0] || null;
}

function groupsOf(hosts, label) {
  const groups = new Map();
  for (const host of hosts) {
    const figure = figures.get(keyOf(host));
    const value = label && figure && label in figure.labels ? figure.labels[label] : null;
    if (!groups.has(value)) groups.set(value, []);
    groups.get(value).push(host);
  }
  return [...groups.entries()].sort(([a], [b]) =>
    a === null ? 1 : b === null ? -1 : a.localeCompare(b));
}

function headings() {
  const heads = element('div', 'heads');
  heads.setAttribute('aria-hidden', 'true');
  for (const [area, text] of COLUMNS) heads.appendChild(element('span', area, text));
  return heads;
}

function groupSection(title, hosts, label) {
  const section = element('section');
  const heading = element('h2', '', title);
  const failing = hosts.filter((h) => h.failing).length;
  heading.appendChild(element('span', 'count',
    hosts.length + (hosts.length === 1 ? ' host' : ' hosts') + (failing ? ', ' + failing + ' failing' : '')));
  section.appendChild(heading);
  section.appendChild(headings());
  const list = element('ul');
  for (const host of hosts) list.appendChild(hostRow(host, figures.get(keyOf(host)), label));
  section.appendChild(list);
  return section;
}

function draw(status) {
  const label = groupingLabel(status.hosts);
  const sections = groupsOf(status.hosts, label).map(([value, hosts]) => {
    const title = label === null ? 'Hosts' : value === null ? 'No ' + label : label + ': ' + value;
    return groupSection(title, hosts, label);
  });
  document.getElementById('groups').replaceChildren(...sections);
  const failing = status.hosts.filter((h) => h.failing).length;
  const summary = document.getElementById('summary');
  summary.className = '';
  summary.textContent = status.hosts.length + ' hosts, ' + failing + ' failing' +
    (status.monitoring ? '' : ', monitoring stopped') +
    ' · updated ' + new Date().toLocaleTimeString();
}

async function askJson(path) {
  const answer = await fetch(path, { cache: 'no-store', credentials: 'same-origin' });
  if (!answer.ok) throw new Error(answer.status + ' ' + answer.statusText);
  return answer.json();
}

async function refreshFigures() {
  const answer = await askJson('api/v1/figures');
  figures = new Map(answer.hosts.map((h) => [keyOf(h), h]));
  // History is still being read: ask again at the next refresh.
  figuresAsked = answer.history_pending ? 0 : Date.now();
}

async function refresh() {
  try {
    if (Date.now() - figuresAsked >= FIGURES_MS) await refreshFigures();
    lastStatus = await askJson('api/v1/status');
    draw(lastStatus);
  } catch (error) {
    const summary = document.getElementById('summary');
    summary.className = 'stale';
    summary.textContent = 'Kestrelon does not answer (' + error.message + ')' +
      (lastStatus ? '; the hosts below are as they were.' : '.');
  } finally {
    setTimeout(refresh, REFRESH_MS);
  }
}

refresh();
