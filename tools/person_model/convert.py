#!/usr/bin/python3
"""Converts the CenterNet TensorFlow.js graph model into an ONNX file that OpenCV's dnn reads.

    convert.py MODEL.json OUT.onnx

The graph is cut at its two heads; the model's own post-processing (top-k, gathers) is left
out and decoded by the tracker. What the tracker feeds and gets:

  input  `image`    [1, 3, H, W] float32, RGB, 0-255, no mean or scale; H and W multiples of 32
  output `heatmap`  [1, 80, H/4, W/4] sigmoid scores of the 80 COCO classes, channel 0 a person
  output `wh`       [1, 4, H/4, W/4] left, top, right, bottom distances in input pixels from the
                    cell's point (4x, 4y)

H and W stay free: every upsampling is a Resize by scales and nothing is reshaped to a fixed
size, so one file serves every multiple-of-32 input. Only operators that OpenCV 4.6's ONNX
reader takes are written (opset 11; Relu6 as 6 x HardSigmoid, since it refuses a Clip with
min/max inputs).
"""

import base64
import json
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HEADS = {"tower_0/keypoints": "heatmap", "tower_0/wh": "wh"}
INPUT = "tower_0/images"
OPSET = 11


class ConvertError(Exception):
    pass


def load_weights(model, model_dir):
    """Weights by name, float32 or int32, in TensorFlow's layout (fp16 ones widened)."""
    values = {}
    for group in model["weightsManifest"]:
        data = b"".join(open(os.path.join(model_dir, p), "rb").read() for p in group["paths"])
        offset = 0
        for spec in group["weights"]:
            count = int(np.prod(spec["shape"], dtype=np.int64))
            stored = spec.get("quantization", {}).get("dtype", spec["dtype"])
            dtype = {"float16": np.float16, "float32": np.float32, "int32": np.int32}.get(stored)
            if dtype is None:
                raise ConvertError(f"weight {spec['name']}: stored type {stored} is not handled")
            array = np.frombuffer(data, dtype, count, offset)
            offset += array.nbytes
            target = np.int32 if spec["dtype"] == "int32" else np.float32
            values[spec["name"]] = array.astype(target).reshape(spec["shape"])
        if offset != len(data):
            raise ConvertError(f"weights {group['paths']}: {len(data) - offset} bytes left over")
    return values


def attr_text(node, key):
    return base64.b64decode(node["attr"][key]["s"]).decode()


def attr_ints(node, key):
    return [int(i) for i in node["attr"].get(key, {}).get("list", {}).get("i", [])]


def needed_nodes(nodes, heads):
    """The nodes the heads depend on, inputs before their users."""
    order, state = [], {}

    def visit(name):
        if state.get(name) == "done":
            return
        if state.get(name) == "open":
            raise ConvertError(f"the graph has a cycle through {name}")
        state[name] = "open"
        for source in nodes[name].get("input", []):
            visit(source_name(source))
        state[name] = "done"
        order.append(nodes[name])

    for head in heads:
        visit(head)
    return order


def source_name(reference):
    if reference.startswith("^"):
        raise ConvertError(f"control dependency {reference} is not handled")
    name, _, port = reference.partition(":")
    if port not in ("", "0"):
        raise ConvertError(f"output {reference} is not handled")
    return name


class Converter:
    def __init__(self, weights):
        self.weights = weights
        self.nodes = []
        self.initializers = {}
        self.tensors = {}  # TensorFlow name -> ONNX tensor name
        self.sizes = {}  # TensorFlow name -> (height, width) at the model's declared input size
        self.channels = {}

    def const(self, name, array):
        if name not in self.initializers:
            self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(array), name)
        return name

    def emit(self, op, inputs, output, **attrs):
        self.nodes.append(helper.make_node(op, inputs, [output], name=output, **attrs))
        return output

    def value(self, reference):
        name = source_name(reference)
        if name in self.weights:
            return self.weights[name]
        raise ConvertError(f"{name} is not a constant")

    def run(self, order):
        handlers = {
            "Placeholder": self.placeholder,
            "Conv2D": lambda n: self.conv(n, depthwise=False),
            "_FusedConv2D": lambda n: self.conv(n, depthwise=False),
            "DepthwiseConv2dNative": lambda n: self.conv(n, depthwise=True),
            "FusedDepthwiseConv2dNative": lambda n: self.conv(n, depthwise=True),
            "Mul": lambda n: self.elementwise(n, "Mul"),
            "Add": lambda n: self.elementwise(n, "Add"),
            "AddV2": lambda n: self.elementwise(n, "Add"),
            "Relu": lambda n: self.unary_node(n, "Relu"),
            "Relu6": lambda n: self.unary_node(n, "Relu6"),
            "Sigmoid": lambda n: self.unary_node(n, "Sigmoid"),
            "Identity": self.identity,
            "Mean": self.mean,
            "ResizeBilinear": self.resize_bilinear,
            "ConcatV2": self.concat,
        }
        for node in order:
            if node["op"] == "Const":
                continue
            if node["op"] not in handlers:
                raise ConvertError(f"{node['name']}: operation {node['op']} is not handled")
            handlers[node["op"]](node)

    def set_output(self, node, tensor, size, channels):
        self.tensors[node["name"]] = tensor
        self.sizes[node["name"]] = size
        self.channels[node["name"]] = channels

    def activation(self, node):
        """The first input's tensor, its size and channel count."""
        name = source_name(node["input"][0])
        return self.tensors[name], self.sizes[name], self.channels[name]

    def placeholder(self, node):
        dims = [int(d["size"]) for d in node["attr"]["shape"]["shape"]["dim"]]
        if len(dims) != 4 or dims[0] != 1:
            raise ConvertError(f"input {node['name']} has shape {dims}, not [1, H, W, C]")
        self.set_output(node, "image", (dims[1], dims[2]), dims[3])

    def conv(self, node, depthwise):
        inputs = node["input"]
        x, (height, width), _ = self.activation(node)
        if node["attr"].get("data_format") and attr_text(node, "data_format") != "NHWC":
            raise ConvertError(f"{node['name']}: only NHWC is handled")
        kernel = self.value(inputs[1])
        kh, kw = kernel.shape[:2]
        strides = attr_ints(node, "strides") or [1, 1, 1, 1]
        dilations = attr_ints(node, "dilations") or [1, 1, 1, 1]
        sy, sx, dy, dx = strides[1], strides[2], dilations[1], dilations[2]
        if depthwise:
            # [kh, kw, in, multiplier] -> [in * multiplier, 1, kh, kw], one group per channel.
            out_channels = kernel.shape[2] * kernel.shape[3]
            weight = kernel.reshape(kh, kw, out_channels, 1).transpose(2, 3, 0, 1)
            group = kernel.shape[2]
        else:
            # [kh, kw, in, out] -> [out, in, kh, kw]
            out_channels = kernel.shape[3]
            weight = kernel.transpose(3, 2, 0, 1)
            group = 1
        padding = attr_text(node, "padding")
        if padding == "SAME":
            # TensorFlow pads the end more when the total is odd. The totals depend on the input
            # size only through its remainder by the stride, which is 0 for multiple-of-32
            # inputs at every stride of this graph, so these pads hold at any such size.
            pads = []
            sides = ((height, sy, (kh - 1) * dy + 1), (width, sx, (kw - 1) * dx + 1))
            for size, stride, extent in sides:
                if size % stride:
                    raise ConvertError(f"{node['name']}: side {size} is no multiple of {stride}")
                pads.append(max(extent - stride, 0))
            out_size = (-(-height // sy), -(-width // sx))
            onnx_pads = [pads[0] // 2, pads[1] // 2, pads[0] - pads[0] // 2, pads[1] - pads[1] // 2]
        elif padding == "VALID":
            out_size = (
                (height - (kh - 1) * dy - 1) // sy + 1,
                (width - (kw - 1) * dx - 1) // sx + 1,
            )
            onnx_pads = [0, 0, 0, 0]
        else:
            raise ConvertError(f"{node['name']}: padding {padding} is not handled")

        fused_attr = node["attr"].get("fused_ops", {}).get("list", {}).get("s", [])
        fused = [base64.b64decode(s).decode() for s in fused_attr]
        conv_inputs = [x, self.const(node["name"] + "/weight", weight.astype(np.float32))]
        if fused[:1] == ["BiasAdd"]:
            bias = self.value(inputs[2]).astype(np.float32)
            conv_inputs.append(self.const(node["name"] + "/bias", bias))
            fused = fused[1:]
        elif len(inputs) > 2:
            raise ConvertError(f"{node['name']}: fused operations {fused} are not handled")
        out = self.emit(
            "Conv",
            conv_inputs,
            node["name"] + "/conv",
            kernel_shape=[int(kh), int(kw)],
            strides=[sy, sx],
            dilations=[dy, dx],
            pads=onnx_pads,
            group=int(group),
        )
        for extra in fused:
            out = self.unary(extra, out, node["name"] + "/" + extra.lower())
        self.set_output(node, out, out_size, int(out_channels))

    def unary(self, op, x, name):
        if op in ("Relu", "Sigmoid"):
            return self.emit(op, [x], name)
        if op == "Relu6":
            # min(max(x, 0), 6) = 6 * HardSigmoid(x; 1/6, 0).
            unit = self.emit("HardSigmoid", [x], name + "/unit", alpha=1.0 / 6.0, beta=0.0)
            six = self.const(name + "/six", np.array(6.0, np.float32))
            return self.emit("Mul", [unit, six], name)
        raise ConvertError(f"{name}: activation {op} is not handled")

    def elementwise(self, node, onnx_op):
        refs = node["input"]
        if len(refs) != 2:
            raise ConvertError(f"{node['name']}: {len(refs)} inputs")
        variables = [source_name(r) for r in refs if source_name(r) in self.tensors]
        constants = [r for r in refs if source_name(r) not in self.tensors]
        if not variables:
            raise ConvertError(f"{node['name']}: two constants")
        # Both operations commute: the constant goes second, where OpenCV looks for it.
        args = [self.tensors[n] for n in variables]
        for ref in constants:
            value = self.value(ref)
            if value.size != 1:
                raise ConvertError(f"{node['name']}: only scalar constants are handled")
            args.append(self.const(source_name(ref), value.reshape(()).astype(np.float32)))
        # A [1, C, 1, 1] operand broadcasts over the other's height and width.
        size = max((self.sizes[n] for n in variables), key=lambda s: s[0] * s[1])
        out = self.emit(onnx_op, args, node["name"])
        self.set_output(node, out, size, self.channels[variables[0]])

    def unary_node(self, node, op):
        x, size, channels = self.activation(node)
        self.set_output(node, self.unary(op, x, node["name"]), size, channels)

    def identity(self, node):
        name = source_name(node["input"][0])
        self.set_output(node, self.tensors[name], self.sizes[name], self.channels[name])

    def mean(self, node):
        x, _, channels = self.activation(node)
        axes = sorted(int(a) for a in self.value(node["input"][1]).reshape(-1))
        keep = node["attr"].get("keep_dims", {}).get("b", False)
        if axes != [1, 2] or not keep:
            raise ConvertError(f"{node['name']}: only a mean over height and width is handled")
        self.set_output(node, self.emit("GlobalAveragePool", [x], node["name"]), (1, 1), channels)

    def resize_bilinear(self, node):
        x, (height, width), channels = self.activation(node)
        out_h, out_w = (int(v) for v in self.value(node["input"][1]).reshape(-1))
        if out_h % height or out_w % width:
            raise ConvertError(f"{node['name']}: upsampling by no whole factor")
        attrs = node.get("attr", {})
        if attrs.get("align_corners", {}).get("b", False):
            mode = "align_corners"
        elif attrs.get("half_pixel_centers", {}).get("b", False):
            mode = "half_pixel"
        else:
            mode = "asymmetric"
        # By scales, not sizes, so the graph keeps any input size.
        scales = np.array([1, 1, out_h // height, out_w // width], np.float32)
        roi = self.const(node["name"] + "/roi", np.zeros(0, np.float32))
        out = self.emit(
            "Resize",
            [x, roi, self.const(node["name"] + "/scales", scales)],
            node["name"],
            mode="linear",
            coordinate_transformation_mode=mode,
        )
        self.set_output(node, out, (out_h, out_w), channels)

    def concat(self, node):
        refs = node["input"][:-1]
        axis = int(self.value(node["input"][-1]))
        if axis not in (3, -1):
            raise ConvertError(f"{node['name']}: only concatenation over channels is handled")
        names = [source_name(r) for r in refs]
        if len({self.sizes[n] for n in names}) != 1:
            raise ConvertError(f"{node['name']}: inputs of different sizes")
        out = self.emit("Concat", [self.tensors[n] for n in names], node["name"], axis=1)
        self.set_output(node, out, self.sizes[names[0]], sum(self.channels[n] for n in names))


def convert(model_path, out_path):
    with open(model_path) as f:
        model = json.load(f)
    weights = load_weights(model, os.path.dirname(os.path.abspath(model_path)))
    nodes = {n["name"]: n for n in model["modelTopology"]["node"]}
    for name in [INPUT, *HEADS]:
        if name not in nodes:
            raise ConvertError(f"the model has no node {name}")
    converter = Converter(weights)
    converter.run(needed_nodes(nodes, HEADS))

    # The heads' tensors take the output names.
    renames = {converter.tensors[head]: out for head, out in HEADS.items()}
    for node in converter.nodes:
        node.output[:] = [renames.get(o, o) for o in node.output]
        node.input[:] = [renames.get(i, i) for i in node.input]
    outputs = [
        helper.make_tensor_value_info(
            out, TensorProto.FLOAT, [1, converter.channels[head], "H/4", "W/4"]
        )
        for head, out in HEADS.items()
    ]
    graph = helper.make_graph(
        converter.nodes,
        "person_detector",
        [helper.make_tensor_value_info("image", TensorProto.FLOAT, [1, 3, "H", "W"])],
        outputs,
        list(converter.initializers.values()),
    )
    onnx_model = helper.make_model(
        graph, producer_name="quorvane-person-model", opset_imports=[helper.make_opsetid("", OPSET)]
    )
    onnx.checker.check_model(onnx_model)
    tmp = out_path + ".tmp"
    onnx.save(onnx_model, tmp)
    os.replace(tmp, out_path)


def main(argv):
    if len(argv) != 3:
        print("usage: convert.py MODEL.json OUT.onnx", file=sys.stderr)
        return 2
    try:
        convert(argv[1], argv[2])
    except (ConvertError, OSError, ValueError, KeyError) as error:
        print(f"convert.py: {argv[1]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
