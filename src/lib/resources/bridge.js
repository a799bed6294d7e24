// The framework's global API object. Runs at document creation, before the page's own scripts,
// and queues calls until the web channel has connected.
//
// Large contents stay out of the channel's JSON. An argument that is a byte array, or a string
// of ATTACH_MIN_CHARS or more, is held back and handed to the native side when it asks for it
// (`core.take`). A large answer or event payload arrives as a one-time address of the program's
// own scheme, which is fetched as it is; answers and events are still handled in the order in
// which they arrived.
(function () {
  "use strict";
  if (window.__QB_SHELL__ || typeof qt === "undefined" || !qt.webChannelTransport) return;

  var ATTACH_MIN_CHARS = 16384;
  // The content type of a refused address; its body is the refusal's text.
  var REFUSAL_TYPE = "text/x-quillbook-refusal";

  var pending = new Map();
  var listeners = new Map(); // event name -> Map(listener id -> handler)
  var held = new Map(); // call id -> arguments held back for the native side
  var queue = [];
  var arrivals = []; // answers and events in order of arrival, each {ready, run}
  var shell = null;
  var nextCall = 1;

  function post(callId, name, argsText, attached) {
    if (shell) send([callId, name, argsText, attached]);
    else queue.push([callId, name, argsText, attached]);
  }

  function send(m) {
    if (m[3]) shell.invokeAttached(m[0], m[1], m[2]);
    else shell.invoke(m[0], m[1], m[2]);
  }

  function isLarge(value) {
    return (
      value instanceof Uint8Array ||
      value instanceof ArrayBuffer ||
      (typeof value === "string" && value.length >= ATTACH_MIN_CHARS)
    );
  }

  /// Splits `args` into what goes as JSON text and what is held back; null when nothing is.
  function holdBack(args) {
    if (!args || typeof args !== "object" || Array.isArray(args)) return null;
    var large = null;
    Object.keys(args).forEach(function (key) {
      if (!isLarge(args[key])) return;
      large = large || {};
      large[key] = args[key] instanceof ArrayBuffer ? new Uint8Array(args[key]) : args[key];
    });
    if (!large) return null;
    var rest = {};
    Object.keys(args).forEach(function (key) {
      if (!(key in large)) rest[key] = args[key];
    });
    return { rest: rest, large: large };
  }

  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var callId = String(nextCall++);
      var value = args === undefined ? {} : args;
      var split = holdBack(value);
      var text;
      try {
        text = JSON.stringify(split ? split.rest : value);
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      pending.set(callId, { resolve: resolve, reject: reject });
      if (split) held.set(callId, split.large);
      post(callId, String(name), text, !!split);
    });
  }

  /// The native side's one way to the held-back arguments of a call: handed over once.
  function take(callId) {
    var large = held.get(String(callId));
    held.delete(String(callId));
    return large === undefined ? null : large;
  }

  function drainArrivals() {
    while (arrivals.length > 0 && arrivals[0].ready) arrivals.shift().run();
  }

  function arriveNow(run) {
    arrivals.push({ ready: true, run: run });
    drainArrivals();
  }

  /// Fetches a one-time address; calls back with (refusal text or null, JSON text).
  function arriveFetched(url, use) {
    var entry = { ready: false, run: null };
    arrivals.push(entry);
    var done = function (refusal, text) {
      entry.run = function () { use(refusal, text); };
      entry.ready = true;
      drainArrivals();
    };
    var xhr = new XMLHttpRequest();
    xhr.open("GET", url);
    xhr.responseType = "text";
    xhr.onload = function () {
      var type = xhr.getResponseHeader("Content-Type") || "";
      if (type.indexOf(REFUSAL_TYPE) === 0) done(xhr.responseText || "refused", "");
      else done(null, xhr.responseText);
    };
    xhr.onerror = function () { done("the answer could not be fetched", ""); };
    xhr.send();
  }

  function settle(callId, ok, text) {
    var call = pending.get(callId);
    if (!call) return;
    pending.delete(callId);
    held.delete(callId);
    if (!ok) {
      call.reject(text);
      return;
    }
    var value;
    try {
      value = JSON.parse(text);
    } catch (e) {
      call.reject("invalid answer: " + e.message);
      return;
    }
    call.resolve(value);
  }

  function onReply(callId, ok, text) {
    arriveNow(function () { settle(callId, ok, text); });
  }

  function onReplyTicket(callId, url) {
    arriveFetched(url, function (refusal, text) {
      if (refusal !== null) settle(callId, false, refusal);
      else settle(callId, true, text);
    });
  }

  function fire(name, payloadText) {
    var handlers = listeners.get(name);
    if (!handlers || handlers.size === 0) return;
    var payload = null;
    try {
      payload = JSON.parse(payloadText);
    } catch (e) {
      return;
    }
    handlers.forEach(function (handler) {
      try {
        handler({ event: name, payload: payload });
      } catch (e) {
        setTimeout(function () { throw e; });
      }
    });
  }

  function onEvent(name, payloadText) {
    arriveNow(function () { fire(name, payloadText); });
  }

  function onEventTicket(name, url) {
    arriveFetched(url, function (refusal, text) {
      if (refusal === null) fire(name, text);
    });
  }

  function listen(event, handler) {
    return invoke("plugin:event|listen", { event: event }).then(function (id) {
      var handlers = listeners.get(event);
      if (!handlers) listeners.set(event, (handlers = new Map()));
      handlers.set(id, handler);
      return function unlisten() {
        handlers.delete(id);
        return invoke("plugin:event|unlisten", { event: event, id: id }).then(function () {}, function () {});
      };
    });
  }

  function dialogOptions(options) {
    return { options: options || {} };
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    shell = channel.objects.shell;
    shell.reply.connect(onReply);
    shell.replyTicket.connect(onReplyTicket);
    shell.event.connect(onEvent);
    shell.eventTicket.connect(onEventTicket);
    var waiting = queue;
    queue = [];
    waiting.forEach(send);
  });

  var api = {
    core: { invoke: invoke, take: take },
    event: { listen: listen },
    dialog: {
      open: function (options) { return invoke("plugin:dialog|open", dialogOptions(options)); },
      save: function (options) { return invoke("plugin:dialog|save", dialogOptions(options)); },
      message: function (message, options) {
        var o = options || {};
        return invoke("plugin:dialog|message", { message: String(message), title: o.title || null, kind: o.kind || null });
      },
    },
  };
  Object.freeze(api.core);
  Object.freeze(api.event);
  Object.freeze(api.dialog);
  Object.defineProperty(window, "__QB_SHELL__", { value: Object.freeze(api), enumerable: false, configurable: false, writable: false });
})();
